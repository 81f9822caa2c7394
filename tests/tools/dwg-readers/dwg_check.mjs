// Tests only: reads every DWG file named on the command line with libredwg-web (a WebAssembly build of an open DWG
// library) in this one process and prints one JSON line per file: the decode error code (0 none; libredwg's bits,
// 128 and above critical) and the number of entries of each table, of the entities (also per type) and of the
// layouts.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Dwg_File_Type, LibreDwg } from '@mlightcad/libredwg-web';
import createModule from './node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js';

const here = dirname(fileURLToPath(import.meta.url));
const libredwg = await LibreDwg.create(join(here, 'node_modules/@mlightcad/libredwg-web/wasm/'));
// The raw module answers the decode's error code.
const raw = await createModule();

const count = (value) => (Array.isArray(value) ? value.length : value && Array.isArray(value.entries) ? value.entries.length : -1);

for (const file of process.argv.slice(2)) {
  const line = { file };
  try {
    const bytes = readFileSync(file);
    raw.FS.writeFile('check.dwg', new Uint8Array(bytes));
    const result = raw.dwg_read_file('check.dwg');
    raw.FS.unlink('check.dwg');
    line.code = result.error;
    const data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const dwg = libredwg.dwg_read_data(data, Dwg_File_Type.DWG);
    if (dwg == null) {
      line.error = 'no data';
    } else {
      const db = libredwg.convert(dwg);
      const tables = {};
      for (const [name, table] of Object.entries(db.tables || {})) tables[name] = count(table);
      line.tables = tables;
      line.layers = ((db.tables && db.tables.LAYER && db.tables.LAYER.entries) || []).map((l) => l.name);
      line.entities = count(db.entities);
      // The entities per type.
      const types = {};
      for (const entity of db.entities || []) types[entity.type] = (types[entity.type] || 0) + 1;
      line.types = types;
      line.layouts = count(db.objects && db.objects.LAYOUT);
      libredwg.dwg_free(dwg);
    }
  } catch (e) {
    line.error = String(e && e.message ? e.message : e);
  }
  console.log(JSON.stringify(line));
}

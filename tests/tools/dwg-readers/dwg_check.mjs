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
// The raw module answers the decode's error code and the table styles.
const raw = await createModule();

// What libredwg decodes of each TABLESTYLE: per style its row styles (data, title, header) as "height/alignment"
// joined by ";", and the number of its values that no table style can hold (a colour of no colour method, a
// flag that is no flag, a height that is no length, a border count other than 6). The build logs nothing of what
// it finds wrong, so a record decoded out of step shows here. The row and border strides are those of this
// pinned build's structures.
const ROW_STRIDE = 120;
const BORDER_STRIDE = 40;
function tableStyles(dwg) {
  const styles = [];
  let faults = 0;
  const sub = (pointer, name, field) => raw.dwg_dynapi_subclass_value(pointer, name, field).data;
  const badColor = (color) => !color || color.method < 0xc0 || color.method > 0xc8;
  for (let i = 0, n = raw.dwg_get_num_objects(dwg); i < n; i++) {
    const object = raw.dwg_get_object(dwg, i);
    if (raw.dwg_object_get_fixedtype(object) !== 724) continue;  // DWG_TYPE_TABLESTYLE
    const style = raw.dwg_object_to_object_tio(object);
    const count = raw.dwg_dynapi_entity_value(style, 'num_rowstyles').data;
    const rows = raw.dwg_dynapi_entity_value(style, 'rowstyles').data;
    if (count !== 3 || !rows) {
      faults++;
      styles.push('');
      continue;
    }
    const texts = [];
    for (let r = 0; r < count; r++) {
      const row = rows + r * ROW_STRIDE;
      const height = sub(row, 'TABLESTYLE_rowstyles', 'text_height');
      const alignment = sub(row, 'TABLESTYLE_rowstyles', 'text_alignment');
      texts.push(`${height}/${alignment}`);
      faults += !(Number.isFinite(height) && height >= 0) + !(alignment >= 1 && alignment <= 9);
      faults += badColor(sub(row, 'TABLESTYLE_rowstyles', 'text_color'));
      faults += badColor(sub(row, 'TABLESTYLE_rowstyles', 'fill_color'));
      faults += sub(row, 'TABLESTYLE_rowstyles', 'has_bgcolor') > 1;
      const borders = sub(row, 'TABLESTYLE_rowstyles', 'borders');
      if (sub(row, 'TABLESTYLE_rowstyles', 'num_borders') !== 6 || !borders) {
        faults++;
        continue;
      }
      for (let b = 0; b < 6; b++) {
        const border = borders + b * BORDER_STRIDE;
        faults += sub(border, 'TABLESTYLE_border', 'visible') > 1;
        faults += badColor(sub(border, 'TABLESTYLE_border', 'color'));
      }
    }
    styles.push(texts.join(';'));
  }
  return { styles, faults };
}

const count = (value) => (Array.isArray(value) ? value.length : value && Array.isArray(value.entries) ? value.entries.length : -1);

for (const file of process.argv.slice(2)) {
  const line = { file };
  try {
    const bytes = readFileSync(file);
    raw.FS.writeFile('check.dwg', new Uint8Array(bytes));
    const result = raw.dwg_read_file('check.dwg');
    raw.FS.unlink('check.dwg');
    line.code = result.error;
    if (result.error < 128 && result.data) {
      const { styles, faults } = tableStyles(result.data);
      line.tablestyles = styles;
      line.tablestyle_faults = faults;
    }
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

/*
 * Runs outside drawing readers as shell commands and turns the text they print into values a test
 * can compare. Two paths lead to a process: RunProcess merges stderr into the output and leaves
 * the exit status to its caller, while DrawingCompareOutput drops stderr and throws on failure.
 * The JSON helpers search a line for a quoted key rather than parse it, so they depend on the
 * compact form without spaces after the colon. RunDrawingCompare answers views of sample drawings
 * from a cache shared by the whole process under a mutex, and the handle and table readers at the
 * end go through it.
 */
#include "DrawingCompare.h"

#include "TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace qtest {

// The argument quoted for the shell: inside single quotes, each single quote written as '\''.
std::string ShellQuote(const std::string& AText)
{
  // For example, it's becomes 'it'\''s': the quote is closed, an escaped quote is added, and the
  // quoting starts again.
  std::string out = "'";
  for (const char c : AText) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Throws only when the pipe cannot be opened. A program that is not found is reported by the
// shell, through its message in the output and a nonzero status. The output is read to its end
// before pclose, so the child is not left with a full pipe.
std::string RunProcess(const std::string& ACommand, int& AStatus)
{
  FILE* pipe = ::popen((ACommand + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + ACommand);
  std::string output;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  AStatus = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

bool OgrInfoOpens(const std::filesystem::path& AFile, std::string& AOutput)
{
  int status = 0;
  AOutput = RunProcess("ogrinfo -ro -q " + ShellQuote(AFile.string()), status);
  // The printed text is checked as well as the status, so an error that is only reported also
  // counts as a failure.
  return status == 0 && AOutput.find("ERROR") == std::string::npos;
}

std::map<std::string, int> OgrLayerFeatures(const std::filesystem::path& AFile, std::string& AOutput)
{
  int status = 0;
  AOutput = RunProcess("ogrinfo -ro -al -so " + ShellQuote(AFile.string()), status);
  // The exit status is not passed on: a run that lists nothing gives an empty map, and AOutput
  // tells why.
  std::map<std::string, int> features;
  std::istringstream summary(AOutput);
  std::string line, layer;
  // A count belongs to the last layer name read before it. The numbers 12 and 15 are the lengths
  // of the two prefixes.
  while (std::getline(summary, line)) {
    if (line.rfind("Layer name: ", 0) == 0) layer = line.substr(12);
    if (line.rfind("Feature Count: ", 0) == 0) features[layer] = std::stoi(line.substr(15));
  }
  return features;
}

std::vector<std::string> LibreDwgWebCheck(const std::vector<std::filesystem::path>& AFiles)
{
  const std::string folder = std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/dwg-readers";
  if (!std::filesystem::exists(folder + "/node_modules/@mlightcad/libredwg-web"))
    throw std::runtime_error("libredwg-web is not installed (scripts/install-deps runs npm ci in " + folder + ")");
  std::string command = "node " + ShellQuote(folder + "/dwg_check.mjs");
  for (const std::filesystem::path& file : AFiles) command += " " + ShellQuote(file.string());
  int status = 0;
  std::istringstream output(RunProcess(command, status));
  if (status != 0) throw std::runtime_error("the libredwg-web check failed: " + output.str());
  std::vector<std::string> lines;
  std::string line;
  // stderr is merged into the output, so lines that do not start a JSON object are left out.
  while (std::getline(output, line))
    if (!line.empty() && line[0] == '{') lines.push_back(line);
  return lines;
}

long LibreDwgWebNumber(const std::string& ALine, const std::string& AKey)
{
  // The first match in the line wins, however deep it is nested. The 3 added below covers two
  // quotes and the colon: in "code":4 the number starts at 4 + 3 = 7.
  const size_t at = ALine.find("\"" + AKey + "\":");
  if (at == std::string::npos) return -1;
  return std::strtol(ALine.c_str() + at + AKey.size() + 3, nullptr, 10);
}

std::string LibreDwgWebField(const std::string& ALine, const std::string& AKey)
{
  const size_t at = ALine.find("\"" + AKey + "\":\"");
  if (at == std::string::npos) return "";
  // One more than for a number, to step over the opening quote of the text as well.
  const size_t start = at + AKey.size() + 4;
  return ALine.substr(start, ALine.find('"', start) - start);
}

long LibreDwgWebCount(const std::string& ALine, const std::string& AKey)
{
  const size_t at = ALine.find("\"" + AKey + "\":[");
  if (at == std::string::npos) return -1;
  const size_t start = at + AKey.size() + 4;
  const size_t end = ALine.find(']', start);
  if (end == std::string::npos) return -1;
  // An empty array gives 0, which keeps it apart from the -1 of an absent one.
  if (end == start) return 0;
  long quotes = 0;
  // Each text has two quotes that are not escaped, so "a","b\"c" counts 4 and gives 2. At the
  // first character, i - 1 is the opening bracket, still inside the line.
  for (size_t i = start; i < end; ++i) quotes += ALine[i] == '"' && ALine[i - 1] != '\\';
  return quotes / 2;
}

std::vector<std::string> LibreDwgWebTexts(const std::string& ALine, const std::string& AKey)
{
  std::vector<std::string> texts;
  const size_t at = ALine.find("\"" + AKey + "\":[");
  if (at == std::string::npos) return texts;
  const size_t end = ALine.find(']', at);
  for (size_t open = ALine.find('"', at + AKey.size() + 3); open < end; open = ALine.find('"', open + 1)) {
    const size_t close = ALine.find('"', open + 1);
    texts.push_back(ALine.substr(open + 1, close - open - 1));
    // Moves on to the closing quote, so that the loop's step looks for the next opening quote
    // behind it.
    open = close;
  }
  // Sorted so that a comparison does not depend on the order in which the reader lists them.
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::map<std::string, long> LibreDwgWebTypes(const std::string& ALine)
{
  std::map<std::string, long> counts;
  size_t at = ALine.find("\"types\":{");
  if (at == std::string::npos) return counts;
  at += 9;
  const size_t end = ALine.find('}', at);
  while (at < end) {
    const size_t open = ALine.find('"', at);
    if (open == std::string::npos || open >= end) break;
    const size_t close = ALine.find('"', open + 1);
    // Behind the closing quote comes the colon, so the number starts two characters on.
    counts[ALine.substr(open + 1, close - open - 1)] = std::strtol(ALine.c_str() + close + 2, nullptr, 10);
    // The comma found may lie beyond the closing brace, after the last type. Then at is past end
    // and the loop stops.
    at = ALine.find(',', close);
    if (at == std::string::npos) break;
  }
  return counts;
}

namespace {

// The output of drawing_compare.py run with ACommand's arguments (already quoted); throws when it fails.
std::string DrawingCompareOutput(const std::string& AArguments)
{
  // stderr is dropped here because the output is parsed by its callers, LoadDrawingViews even by
  // byte counts, and a stray warning would shift it.
  const std::string command = "/usr/bin/python3 " +
                              ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py") +
                              AArguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("drawing_compare.py failed: " + command);
  return output;
}

// The views of the sample drawings (read-only files) python3-ezdxf gave this process, by view and file: each file is
// loaded once however many views and tests ask for it (an ezdxf load of a large sample takes seconds). A view that
// failed is held as no value.
struct DrawingViewCache {
  // Held during a load too, so a second thread asking for the same file waits for the result
  // instead of loading it again.
  std::mutex Lock;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> Views;
};

DrawingViewCache& DrawingViews()
{
  static DrawingViewCache cache;
  return cache;
}

bool IsDrawingView(const std::string& AName)
{
  return AName == "summary" || AName == "counts" || AName == "tables" || AName == "handles";
}

bool IsSampleFile(const std::string& AFile)
{
  const std::filesystem::path samples = SamplesDir();
  if (samples.empty()) return false;
  // The trailing slash keeps out a sibling folder whose name merely starts the same, such as
  // samples2 beside samples. Both paths are made canonical, so links and ".." do not matter. Files
  // elsewhere are not cached, as a test may write them anew under the same path.
  const std::string root = std::filesystem::weakly_canonical(samples).string() + "/";
  return std::filesystem::weakly_canonical(AFile).string().starts_with(root);
}

// Runs the "views" subcommand over AFiles and keeps what it answers (the cache's lock held).
void LoadDrawingViews(DrawingViewCache& ACache, const std::vector<std::string>& AFiles)
{
  std::string arguments = " views";
  for (const std::string& file : AFiles) arguments += " " + ShellQuote(file);
  const std::string output = DrawingCompareOutput(arguments);
  // "view<tab>NAME<tab>FILE<tab>LENGTH<newline>" and LENGTH bytes (none for -1).
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    if (end == std::string::npos) throw std::runtime_error("drawing_compare.py views: a line without its end");
    const std::string head = output.substr(at, end - at);
    // The length is found from the last tab. In "view<tab>counts<tab>/a/b.dxf<tab>120" the tabs
    // are at 4, 11 and 20, which gives the name, the file and 120.
    const size_t tab1 = head.find('\t'), tab2 = head.find('\t', tab1 + 1), tab3 = head.rfind('\t');
    if (!head.starts_with("view\t") || tab2 == std::string::npos || tab3 <= tab2)
      throw std::runtime_error("drawing_compare.py views: not a view: " + head);
    const long length = std::stol(head.substr(tab3 + 1));
    at = end + 1;
    // Checked before the view is cut out, since substr would quietly return a shorter text.
    if (length > static_cast<long>(output.size() - at))
      throw std::runtime_error("drawing_compare.py views: a view cut short: " + head);
    auto& view = ACache.Views[{head.substr(tab1 + 1, tab2 - tab1 - 1), head.substr(tab2 + 1, tab3 - tab2 - 1)}];
    if (length >= 0) {
      view = output.substr(at, static_cast<size_t>(length));
      // The next head follows directly. As a view is taken by its length, it may hold line breaks
      // and tabs itself.
      at += static_cast<size_t>(length);
    } else {
      // The entry stays in the map without a value, so a failed view is not loaded again but
      // throws on each request.
      view.reset();
    }
  }
}

}  // namespace

std::string RunDrawingCompare(const std::vector<std::string>& AArguments)
{
  if (AArguments.size() == 2 && IsDrawingView(AArguments[0]) && IsSampleFile(AArguments[1])) {
    DrawingViewCache& cache = DrawingViews();
    const std::lock_guard<std::mutex> lock(cache.Lock);
    const std::pair<std::string, std::string> key{AArguments[0], AArguments[1]};
    // One load stores every view the script answers for the file, so a later request for another
    // of them finds it here. The key uses the path as given, so two spellings of one path are
    // loaded separately.
    if (!cache.Views.count(key)) LoadDrawingViews(cache, {AArguments[1]});
    const auto it = cache.Views.find(key);
    if (it == cache.Views.end() || !it->second)
      throw std::runtime_error("drawing_compare.py failed: " + AArguments[0] + " " + AArguments[1]);
    // The copy is made before the lock is released.
    return *it->second;
  }
  std::string arguments;
  for (const std::string& a : AArguments) arguments += " " + ShellQuote(a);
  return DrawingCompareOutput(arguments);
}

std::string StrictAuditFiles(const std::vector<std::filesystem::path>& AFiles, unsigned AWorkers, int& AStatus)
{
  AStatus = 0;
  if (AFiles.empty()) return {};
  // At least one worker and no more than there are files: 8 workers for 3 files become 3, so no
  // list is empty.
  const size_t workers = std::max<size_t>(1, std::min<size_t>(AWorkers, AFiles.size()));
  const TempDir dir;
  std::vector<std::string> outputs(workers);
  // Starting at -1 makes a check that never ran count as failed. Each worker writes only its own
  // element of both vectors, so they need no lock.
  std::vector<int> statuses(workers, -1);
  ParallelFor(workers, static_cast<unsigned>(workers), [&](size_t w) {
    const std::filesystem::path list = dir / ("audit" + std::to_string(w) + ".txt");
    {
      // The inner block closes the list, and so flushes it, before the process that reads it
      // starts.
      std::ofstream out(list);
      // Files are dealt out in turn: with 3 workers and 7 files, worker 0 takes 0, 3 and 6, worker
      // 1 takes 1 and 4, worker 2 takes 2 and 5. The findings below are joined by worker, so they
      // do not follow the order of AFiles.
      for (size_t i = w; i < AFiles.size(); i += workers) out << AFiles[i].string() << "\n";
    }
    outputs[w] = RunProcess("/usr/bin/python3 " +
                                ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py") +
                                " audit --list " + ShellQuote(list.string()),
                            statuses[w]);
  });
  std::string found;
  for (size_t w = 0; w < workers; ++w) {
    // The last line counts the kinds compared (none here); a check that stopped before it failed.
    if (statuses[w] != 0 || outputs[w].find("kinds total") == std::string::npos) AStatus = 1;
    std::istringstream lines(outputs[w]);
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("kinds total")) found += line + "\n";
  }
  return found;
}

std::vector<std::pair<uint64_t, std::string>> DXFEntityHandles(const std::filesystem::path& AFile)
{
  std::istringstream lines(RunDrawingCompare({"handles", AFile.string()}));
  std::vector<std::pair<uint64_t, std::string>> out;
  // Read by white space, so each line must be a handle and a kind of one word. Handles are
  // hexadecimal: 1F becomes 31.
  std::string handle, kind;
  while (lines >> handle >> kind) out.emplace_back(std::stoull(handle, nullptr, 16), kind);
  return out;
}

std::vector<std::vector<std::string>> DXFTableLines(const std::filesystem::path& AFile)
{
  std::istringstream lines(RunDrawingCompare({"tables", AFile.string()}));
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept so that the positions hold: "a<tab><tab>b" gives "a", "" and "b". The
    // text behind the last tab is added after the loop, even when it is empty.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    out.push_back(std::move(fields));
  }
  return out;
}

}  // namespace qtest

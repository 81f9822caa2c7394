#include "DrawingCompare.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace qtest {

namespace {

// The argument quoted for the shell: inside single quotes, each single quote written as '\''.
std::string ShellQuote(const std::string& AText)
{
  std::string out = "'";
  for (const char c : AText) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

std::string RunDrawingCompare(const std::vector<std::string>& AArguments)
{
  std::string command = "/usr/bin/python3 " + ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py");
  for (const std::string& a : AArguments) command += " " + ShellQuote(a);
  command += " 2>/dev/null";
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

std::vector<std::pair<uint64_t, std::string>> DXFEntityHandles(const std::filesystem::path& AFile)
{
  std::istringstream lines(RunDrawingCompare({"handles", AFile.string()}));
  std::vector<std::pair<uint64_t, std::string>> out;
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
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    out.push_back(std::move(fields));
  }
  return out;
}

}  // namespace qtest

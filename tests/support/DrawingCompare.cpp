#include "DrawingCompare.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace qtest {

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
  return status == 0 && AOutput.find("ERROR") == std::string::npos;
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
  while (std::getline(output, line))
    if (!line.empty() && line[0] == '{') lines.push_back(line);
  return lines;
}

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

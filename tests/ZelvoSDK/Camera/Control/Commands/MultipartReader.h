#pragma once
// An independent reading of a multipart/form-data body, for the tests of the firmware upload
// forms: the parts between the delimiters, each with its Content-Disposition parameters and
// content; none when the framing is broken. Written from the form-data rules, not from our
// writer.

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace multipart {

struct Part {
  std::string name;
  std::optional<std::string> fileName;
  std::optional<std::string> contentType;
  std::string content;
};

inline std::optional<std::string> parameter(const std::string& disposition, const std::string& key) {
  std::smatch match;
  if (std::regex_search(disposition, match, std::regex("; " + key + "=\"([^\"]*)\"")) ||
      std::regex_search(disposition, match, std::regex("; " + key + "=([^;\"]*)"))) {
    return match[1].str();
  }
  return std::nullopt;
}

inline std::optional<std::vector<Part>> readMultipart(const std::string& body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  if (body.rfind(delimiter + "\r\n", 0) != 0) return std::nullopt;
  const std::string closing = "\r\n" + delimiter + "--\r\n";
  if (body.size() < closing.size() || body.compare(body.size() - closing.size(), closing.size(), closing) != 0) {
    return std::nullopt;
  }
  std::vector<Part> parts;
  size_t position = delimiter.size() + 2;
  while (position < body.size()) {
    const size_t headersEnd = body.find("\r\n\r\n", position);
    if (headersEnd == std::string::npos) return std::nullopt;
    Part part;
    std::string headers = body.substr(position, headersEnd - position);
    std::smatch match;
    if (!std::regex_search(headers, match, std::regex("Content-Disposition: form-data(; [^\r]*)"))) return std::nullopt;
    const std::string disposition = match[1].str();
    part.name = parameter(disposition, "name").value_or("");
    part.fileName = parameter(disposition, "filename");
    if (std::regex_search(headers, match, std::regex("Content-Type: ([^\r]*)"))) part.contentType = match[1].str();
    const size_t contentStart = headersEnd + 4;
    const size_t next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string::npos) return std::nullopt;
    part.content = body.substr(contentStart, next - contentStart);
    parts.push_back(part);
    position = next + 2 + delimiter.size();
    if (body.compare(position, 2, "--") == 0) break;
    position += 2;
  }
  return parts;
}

}  // namespace multipart

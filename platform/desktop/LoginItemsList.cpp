/*
 * Lists, writes and removes the desktop entry files in one autostart folder. Reading goes from the
 * file's lines to the Exec value, which parseExec() splits into words, and the first word is then
 * looked up as a program. Writing goes the other way through execValue(), whose quoting
 * parseExec() undoes, so program and arguments come back as they were given. Nothing is cached:
 * each call works on the folder as it is at that moment.
 */
#include "platform/desktop/LoginItemsList.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/FileManager.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntrySuffix = ".desktop";

bool hasControlCharacters(std::string_view text) {
  // The cast keeps the bytes of UTF-8 text, negative where char is signed, from counting as below
  // 0x20.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The string-level escapes of a desktop entry value: \s \n \t \r \\.
std::optional<std::string> unescapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // A backslash at the very end escapes nothing, so the whole value is refused.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += value[i]; break;  // left for the command-line level
    }
  }
  return out;
}

// The program an Exec value starts, searched on PATH when it names no folder.
std::optional<fs::path> resolveProgram(const std::string& program) {
  std::error_code ec;
  // A folder can pass the execute check as well, so the file type is tested first.
  auto usable = [&](const fs::path& p) { return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0; };
  if (program.find('/') != std::string::npos) {
    if (!usable(program)) return std::nullopt;
    // Links are resolved, so the same program reached by two paths compares equal.
    fs::path canonical = fs::canonical(program, ec);
    return ec ? std::nullopt : std::optional<fs::path>(canonical);
  }
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH element is passed over and does not stand for the current folder.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / program;
    if (usable(candidate)) {
      fs::path canonical = fs::canonical(candidate, ec);
      if (!ec) return canonical;
    }
  }
  return std::nullopt;
}

// Reads one entry file into an item. The item counts as enabled unless a key switches it off, and
// it has no program when Exec is absent, does not parse or names nothing that can be run. Such an
// item is still returned, so it stays in the list.
LoginItem readEntry(const fs::path& file) {
  LoginItem item{file, std::nullopt};
  std::ifstream in(file);
  std::string line;
  bool inMainGroup = false;
  bool hidden = false;
  bool switchedOff = false;
  std::optional<std::string> exec;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      // Other groups may have an Exec of their own, which must not replace the main one.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(equals + 1);
    // With nothing but spaces the search finds no position, and erase() then empties the value.
    value.erase(0, value.find_first_not_of(' '));
    // When a key is repeated, the last line wins.
    if (key == "Exec") exec = value;
    if (key == "Hidden") hidden = value == "true";
    if (key == "X-GNOME-Autostart-enabled") switchedOff = value == "false";
  }
  item.enabled = !hidden && !switchedOff;
  if (!exec) return item;
  auto arguments = LoginItemsList::parseExec(*exec);
  if (arguments && !arguments->empty()) {
    item.program = resolveProgram(arguments->front());
    item.arguments.assign(arguments->begin() + 1, arguments->end());
  }
  return item;
}

}  // namespace

fs::path LoginItemsList::defaultDirectory() {
  // A relative path is ignored, as the XDG base directory rules ask, and the home folder is used.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return fs::path(config) / "autostart";
  }
  return FileManager::userDirectory(UserDirectory::Home) / ".config" / "autostart";
}

std::optional<std::vector<LoginItem>> LoginItemsList::items() const {
  std::error_code ec;
  // A folder that is not there means no login items, not a failure; none is returned when reading
  // the folder goes wrong.
  if (!fs::exists(directory_, ec)) return std::vector<LoginItem>();
  std::vector<fs::path> files;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    if (file.extension() == kEntrySuffix && it->is_regular_file(ec)) files.push_back(file);
  }
  if (ec) return std::nullopt;
  // Directory order is unspecified, so sorting gives callers a stable list.
  std::sort(files.begin(), files.end());
  std::vector<LoginItem> items;
  for (const auto& file : files) items.push_back(readEntry(file));
  return items;
}

// Builds the Exec text for a program and its arguments, each word in quotes whether it needs them
// or not, so spaces and empty arguments survive. An empty program or a control character in any
// word gives none.
std::optional<std::string> LoginItemsList::execValue(const fs::path& program, const std::vector<std::string>& arguments) {
  const std::string text = program.string();
  if (text.empty()) return std::nullopt;
  std::string value;
  // Word 0 is the program and word i is arguments[i - 1], which is why the loop runs to size()
  // inclusive.
  for (size_t i = 0; i <= arguments.size(); ++i) {
    const std::string& word = i == 0 ? text : arguments[i - 1];
    if (hasControlCharacters(word)) return std::nullopt;
    // Quoted for the command line (\" \` \$ \\ inside quotes, %% for a percent sign), then each
    // backslash doubled for the value level.
    std::string quoted = "\"";
    for (char c : word) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      if (c == '%') quoted += '%';
      quoted += c;
    }
    quoted += '"';
    if (i > 0) value += ' ';
    // The second level of escaping: a$b is "a\$b" after quoting and "a\\$b" in the file. Reading
    // removes one level in unescapeValue() and the other in parseExec().
    for (char c : quoted) {
      if (c == '\\') value += '\\';
      value += c;
    }
  }
  return value;
}

// Splits an Exec value into words with a small state machine over the unescaped text. For example,
// "/opt/x y" --a%%b %U gives two words, /opt/x y and --a%b. Text that ends inside quotes or right
// after a quoted backslash gives none; an empty value gives an empty list.
std::optional<std::vector<std::string>> LoginItemsList::parseExec(std::string_view value) {
  auto line = unescapeValue(value);
  if (!line) return std::nullopt;
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < line->size(); ++i) {
    const char c = (*line)[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (++i == line->size()) return std::nullopt;
        current += (*line)[i];
      } else if (c == '%' && i + 1 < line->size() && (*line)[i + 1] == '%') {
        // Inside quotes only the doubled percent sign is special; a single one stays as it is.
        current += '%';
        ++i;
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ') {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has no specified content, so it is cleared before the next word.
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      // Setting inArgument here makes "" count as an empty argument.
      quoted = inArgument = true;
    } else if (c == '%' && i + 1 < line->size()) {
      // "%%" is a percent sign; any other field code expands to nothing here.
      if ((*line)[++i] == '%') {
        current += '%';
        inArgument = true;
      }
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

ErrorPtr LoginItemsList::insertItem(const fs::path& program, std::string_view displayName, std::string_view entryName,
                                    const std::vector<std::string>& arguments) const {
  const auto exec = execValue(program, arguments);
  // A line break in the name would start a new key in the file. The entry name becomes a file
  // name, so a slash, which could lead out of the folder, and a leading dot are refused.
  if (!exec || hasControlCharacters(displayName) || entryName.empty() || entryName.find('/') != std::string_view::npos ||
      entryName.starts_with(".")) {
    return Error::make(std::string(kPOSIXErrorDomain), EINVAL,
                       Value::dictionary({{kLocalizedDescriptionKey, "a login item can't be written for this program"}}));
  }
  // Everything is checked before this point, so a refused call leaves the disk untouched.
  if (ErrorPtr error = FileManager::createPrivateDirectory(directory_)) return error;
  const std::string contents = "[Desktop Entry]\nType=Application\nName=" + std::string(displayName) + "\nExec=" + *exec +
                               "\nX-GNOME-Autostart-enabled=true\n";
  return FileManager::writeFileAtomically(directory_ / (std::string(entryName) + std::string(kEntrySuffix)),
                                          bytesFromString(contents), 0600);
}

ErrorPtr LoginItemsList::removeItem(const LoginItem& item) const {
  std::error_code ec;
  // Only entries directly in this folder are removed. An entry from elsewhere and one that is
  // already gone both leave `ec` clear and are reported as ENOENT; a removal that fails reports
  // its own error.
  if (item.entry.parent_path() != directory_ || !fs::remove(item.entry, ec)) {
    return ec ? Error::fromErrno(ec.value(), "remove " + item.entry.string())
              : Error::make(std::string(kPOSIXErrorDomain), ENOENT);
  }
  return nullptr;
}

}  // namespace platform

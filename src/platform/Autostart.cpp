/*
 * Manages the desktop file that starts the program at login. Writing builds the Exec value in
 * layers: each argument is quoted if needed, percent signs are doubled, and string escapes go over
 * the whole line. Reading undoes the escapes first and the other two together, so a change to one
 * direction needs its match in the other. Nothing is cached; each call works on the file itself.
 */
#include "platform/Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/SystemFolders.h"

namespace vexor {
namespace {

// StartWithSystemSet writes this switch and StartWithSystemGet looks for it, so an entry written
// with another spelling would read back as not hidden.
constexpr std::string_view kHiddenSwitch = "/h";

// Characters that the Desktop Entry format reserves in Exec arguments.
bool NeedsQuoting(std::string_view arg) {
  // Without quotes an empty argument would vanish between the separating spaces.
  if (arg.empty()) return true;
  for (char c : arg) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '"':
      case '\'':
      case '\\':
      case '>':
      case '<':
      case '~':
      case '|':
      case '&':
      case ';':
      case '$':
      case '*':
      case '?':
      case '#':
      case '(':
      case ')':
      case '`': return true;
      default: break;
    }
  }
  return false;
}

// The string-value escapes of a desktop file, applied after the quoting.
std::string EscapeStringValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> UnescapeStringValue(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash with nothing after it makes the whole value invalid, as does an unknown escape
    // below.
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      // EscapeStringValue leaves spaces as they are, but the format allows this form, so it is
      // read as well.
      case 's': out += ' '; break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::string AutostartFilePath() { return XdgConfigHome() + "/autostart/VexorMondrel.desktop"; }

// The argument a b$ needs quotes for its space and becomes "a b\$"; the last step doubles the
// backslash, giving "a b\\$" in the file. ParseDesktopExecLine turns that back into a b$.
std::string DesktopExecLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& arg : arguments) {
    if (!line.empty()) line += ' ';
    std::string quoted;
    if (NeedsQuoting(arg)) {
      quoted += '"';
      for (char c : arg) {
        // Inside double quotes only these four characters need a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
      }
      quoted += '"';
    } else {
      quoted = arg;
    }
    // "%" starts a field code; a literal one is doubled.
    for (char c : quoted) {
      if (c == '%') line += '%';
      line += c;
    }
  }
  return EscapeStringValue(line);
}

// Gives nothing for a bad escape or an open quote, and an empty list for a blank value, which the
// caller has to check for itself.
std::optional<std::vector<std::string>> ParseDesktopExecLine(std::string_view exec) {
  const std::optional<std::string> line = UnescapeStringValue(exec);
  if (!line) return std::nullopt;
  std::vector<std::string> args;
  std::string current;
  // Kept apart from current, so that a pair of quotes with nothing between them still counts as an
  // argument.
  bool inArg = false;
  for (std::size_t i = 0; i < line->size(); ++i) {
    const char c = (*line)[i];
    if (c == ' ' || c == '\t') {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else if (c == '"') {
      // Quoted text joins whatever touches it: ab"c d"e is the single argument abc de.
      inArg = true;
      for (++i;; ++i) {
        if (i >= line->size()) return std::nullopt;  // unterminated quote
        const char q = (*line)[i];
        if (q == '"') break;
        // A backslash before any other character is not an escape here and is kept as it stands.
        if (q == '\\' && i + 1 < line->size()) {
          const char n = (*line)[i + 1];
          if (n == '"' || n == '`' || n == '$' || n == '\\') {
            current += n;
            ++i;
            continue;
          }
        }
        // Skips the first of two percent signs, so that the line below adds just one.
        if (q == '%' && i + 1 < line->size() && (*line)[i + 1] == '%') ++i;
        current += q;
      }
    } else if (c == '%') {
      inArg = true;
      if (i + 1 < line->size() && (*line)[i + 1] == '%') {
        current += '%';
        ++i;
      }
      // Other field codes are for launchers that pass files; this entry has none.
    } else {
      inArg = true;
      current += c;
    }
  }
  // The last argument has no blank after it to end it.
  if (inArg) args.push_back(std::move(current));
  return args;
}

bool StartWithSystemSet(const std::string& programPath, bool hidden) {
  std::vector<std::string> args{programPath};
  if (hidden) args.emplace_back(kHiddenSwitch);
  const std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=VexorMondrel\n"
      "Exec=" +
      DesktopExecLine(args) +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  const std::filesystem::path path = AutostartFilePath();
  std::error_code ec;
  // The error is not looked at here: if the folder could not be made, the write below fails and
  // reports it.
  std::filesystem::create_directories(path.parent_path(), ec);
  // The helper's default mode would let only the owner read the file; 0644 lets others read it
  // too.
  return WriteFileAtomically(path, text, 0644);
}

std::optional<StartWithSystemEntry> StartWithSystemGet() {
  std::ifstream in(AutostartFilePath(), std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    // Lines may end in CR LF, and a CR left on would spoil both the header comparison and the last
    // argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // An Exec line counts only within this group; those of other groups, such as extra actions,
      // are passed over.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.rfind("Exec=", 0) != 0) continue;
    const auto args = ParseDesktopExecLine(std::string_view(line).substr(5));
    // The first Exec line of the group decides: if it cannot be parsed, no later one is tried.
    if (!args || args->empty()) return std::nullopt;
    StartWithSystemEntry entry;
    entry.programPath = (*args)[0];
    // The switch may stand anywhere after the program path, and other arguments are ignored.
    for (std::size_t i = 1; i < args->size(); ++i) {
      if ((*args)[i] == kHiddenSwitch) entry.hidden = true;
    }
    return entry;
  }
  return std::nullopt;
}

bool StartWithSystemRemove() {
  std::error_code ec;
  std::filesystem::remove(AutostartFilePath(), ec);
  // Removing a file that does not exist is no error for remove, so the call also succeeds when
  // there was no entry.
  return !ec && !std::filesystem::exists(AutostartFilePath(), ec);
}

}  // namespace vexor

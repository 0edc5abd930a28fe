/*
 * Keeps named text values in a file of escaped "name=value" lines. An update creates the folder,
 * takes an exclusive lock on a side file, clears leftover temporaries, loads the values, lets the
 * caller edit them in memory and hands the serialized set to an atomic write. A plain load takes
 * no lock and relies on the file being replaced whole. Serializing and parsing mirror each other,
 * so a new escape has to be added on both sides.
 */
#include "platform/ValueFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/AtomicFile.h"

namespace vexor {
namespace {

// One hook shared by every ValueFile; as a function-local static it is built on first use,
// whatever the order of start-up.
std::function<void()>& BeforeRenameHook() {
  static std::function<void()> hook;
  return hook;
}

// A name "a=b" is written as "a\=b"; a value keeps its "=" bare, because Parse splits at the first
// unescaped one.
void Escape(std::string& out, const std::string& s, bool isName) {
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '=':
        if (isName) {
          out += "\\=";
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
}

// The default branch undoes "\\" and "\=" and passes an unknown escape through as its plain
// character.
char Unescape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case '0': return '\0';
    default: return c;
  }
}

// Holds an exclusive lock on "<file>.lock" for the life of the object.
class LockGuard {
 public:
  explicit LockGuard(const std::filesystem::path& file) {
    // The lock sits on a side file because the rename puts a new file under the store's name; a
    // lock on the old one would no longer keep others out.
    const std::string lockPath = file.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    // A signal may interrupt the wait, so EINTR tries again; any other error leaves the guard not
    // held.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~LockGuard() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Under the lock no write is under way, so a temporary file beside the store
// is what a crash left between write and rename.
void RemoveStaleTemporaries(const std::filesystem::path& file) {
  // Matches names exactly six characters longer than the prefix: beside "a.ini", "a.ini.x1Y2z3"
  // goes, "a.ini.lock" stays.
  const std::string prefix = file.filename().string() + ".";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 && name != prefix + "lock") {
      std::error_code removeEc;
      std::filesystem::remove(e.path(), removeEc);
    }
  }
}

}  // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  // ASCII only: the process locale must not change which names are equal.
  const auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = fold(a[i]);
    const unsigned char y = fold(b[i]);
    if (x != y) return x < y;
  }
  // With an equal common part the shorter name sorts first: "Ab" comes before "abc".
  return a.size() < b.size();
}

ValueFile::ValueFile(std::filesystem::path file) : file_(std::move(file)) {}

std::string ValueFile::Serialize(const Values& values) {
  std::string out;
  for (const auto& [name, value] : values) {
    Escape(out, name, true);
    out += '=';
    Escape(out, value, false);
    out += '\n';
  }
  return out;
}

ValueFile::Values ValueFile::Parse(const std::string& text) {
  Values values;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Cutting at raw line feeds is sound because Escape leaves none inside a name or value.
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string name;
    std::string value;
    bool inName = true;
    bool sawEquals = false;
    for (std::size_t i = pos; i < end; ++i) {
      char c = text[i];
      // A backslash that ends the line has nothing to escape and is kept as itself.
      if (c == '\\' && i + 1 < end) {
        c = Unescape(text[++i]);
      } else if (c == '=' && inName) {
        inName = false;
        sawEquals = true;
        continue;
      }
      (inName ? name : value) += c;
    }
    if (sawEquals) values[name] = value;  // a line without "=" is not ours: skip it
    pos = end + 1;
  }
  return values;
}

ValueFile::Loaded ValueFile::Load() const {
  Loaded result;
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    std::error_code ec;
    const bool present = std::filesystem::exists(file_, ec);
    // Absence counts as success; a file that is there but cannot be opened does not, or Update
    // would replace it with an almost empty set.
    result.ok = !present && !ec;
    return result;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return result;
  result.ok = true;
  result.existed = true;
  result.values = Parse(buffer.str());
  return result;
}

bool ValueFile::Update(const std::function<bool(Values&)>& edit, bool* existed) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return false;
  LockGuard lock(file_);
  if (!lock.Held()) return false;
  RemoveStaleTemporaries(file_);
  // Loaded after the lock is held, so edit sees what the last writer left and no change is lost.
  Loaded loaded = Load();
  if (!loaded.ok) return false;
  if (existed) *existed = loaded.existed;
  const bool changed = edit(loaded.values);
  if (!changed && loaded.existed) return true;
  return WriteFileAtomically(file_, Serialize(loaded.values), 0600, BeforeRenameHook());
}

void ValueFile::SetBeforeRenameHook(std::function<void()> hook) { BeforeRenameHook() = std::move(hook); }

}  // namespace vexor

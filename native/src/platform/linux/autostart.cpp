// XDG autostart entries standing in for the Run and StartupApproved values.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/autostart.h"

namespace norlet::platform {

namespace {

// Holds the command as the caller gave it, because Exec stores it quoted and without its trailing
// blanks.
constexpr const char* kRunKey = "X-Norlet-Run";
// Holds the approved state as "true" or "false"; write_approved reduces its byte value to this
// flag and read_approved expands it again.
constexpr const char* kEnabledKey = "X-GNOME-Autostart-enabled";

using Entry = std::vector<std::pair<std::string, std::string>>;

// The name becomes a file name; anything that could leave the directory or
// hide the file is refused.
bool valid_name(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  // The cast matters: std::isalnum is undefined for a negative char, which bytes above 0x7F can
  // be.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

// Keeps a value on one line of the file. Only a blank in first place becomes \s, since desktop
// entry readers ignore blanks after the equals sign.
std::string escape_value(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

// Reverses escape_value. An unknown escape yields the character after the backslash, and a lone
// backslash at the end is kept.
std::string unescape_value(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char n = v[++i];
    out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
  }
  return out;
}

std::string program_of(std::string command) {
  while (!command.empty() && command.back() == ' ') command.pop_back();
  return command;
}

// The command is one program path (with the trailing blank the Run value
// carries); it is quoted so spaces, quotes or $ in the path stay part of it.
std::string exec_line(const std::string& command) {
  std::string quoted = "\"";
  for (char c : program_of(command)) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escape_value(quoted);
}

// Gives nothing when the file cannot be opened. Only key lines of the [Desktop Entry] group are
// kept, in file order and still escaped, so loading and saving writes back just those.
std::optional<Entry> load(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Entry e;
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    auto eq = line.find('=');
    // A blank line has no equals sign, so it is skipped before front() could touch an empty
    // string.
    if (!in_group || eq == std::string::npos || line.front() == '#') continue;
    e.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return e;
}

std::optional<std::string> get(const Entry& e, const std::string& key) {
  for (auto& [k, v] : e)
    if (k == key) return v;
  return std::nullopt;
}

// Removes every line with this key before appending the new one, so duplicates collapse; without a
// value the key just disappears.
void put(Entry& e, const std::string& key, const std::optional<std::string>& value) {
  std::erase_if(e, [&](auto& kv) { return kv.first == key; });
  if (value) e.emplace_back(key, *value);
}

// Writes a sibling temp file and renames it over the entry, so a failed write leaves the old entry
// intact. A directory that could not be created shows up as the failed open.
std::expected<void, std::string> save(const std::filesystem::path& path, const Entry& e) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  auto tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return std::unexpected("cannot write " + tmp.string());
    out << "[Desktop Entry]\n";
    for (auto& [k, v] : e) out << k << '=' << v << '\n';
    if (!out.flush()) return std::unexpected("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) return std::unexpected("cannot write " + path.string() + ": " + ec.message());
  return {};
}

Entry fresh(const std::string& name) { return {{"Type", "Application"}, {"Name", escape_value(name)}}; }

}  // namespace

// A given directory wins, then a non-empty XDG_CONFIG_HOME, then .config under HOME, or under the
// working directory when HOME is unset.
XdgAutostart::XdgAutostart(std::filesystem::path config_home) {
  if (config_home.empty()) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    config_home = xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : ".") / ".config";
  }
  dir_ = config_home / "autostart";
}

std::filesystem::path XdgAutostart::entry_path(const std::string& name) const { return dir_ / (name + ".desktop"); }

std::optional<std::string> XdgAutostart::read_run(const std::string& name) const {
  if (!valid_name(name)) return std::nullopt;
  auto e = load(entry_path(name));
  // A hidden entry counts as absent, which is how delete_run and write_approved leave a file
  // without a run command.
  if (!e || get(*e, "Hidden") == "true") return std::nullopt;
  if (auto run = get(*e, kRunKey)) return unescape_value(*run);
  // An entry without the private key yields its Exec text exactly as stored, still quoted and
  // escaped.
  return get(*e, "Exec");
}

std::expected<void, std::string> XdgAutostart::write_run(const std::string& name, const std::string& command) {
  if (!valid_name(name)) return std::unexpected("invalid autostart entry name: " + name);
  // Starting from the existing entry preserves its other keys, among them the enabled flag.
  auto e = load(entry_path(name)).value_or(fresh(name));
  // Brings back an entry that delete_run had hidden.
  put(e, "Hidden", std::nullopt);
  put(e, "Exec", exec_line(command));
  // A session skips an entry whose program is gone (a removed package).
  put(e, "TryExec", escape_value(program_of(command)));
  put(e, kRunKey, escape_value(command));
  return save(entry_path(name), e);
}

// Hides the entry instead of removing the file, so the enabled flag outlives the deletion.
// Deleting twice reports "not found" the second time.
std::expected<void, std::string> XdgAutostart::delete_run(const std::string& name) {
  if (!valid_name(name)) return std::unexpected("invalid autostart entry name: " + name);
  auto e = load(entry_path(name));
  if (!e || get(*e, "Hidden") == "true") return std::unexpected("autostart entry not found: " + name);
  put(*e, "Hidden", "true");
  return save(entry_path(name), *e);
}

std::optional<std::vector<std::uint8_t>> XdgAutostart::read_approved(const std::string& name) const {
  if (!valid_name(name)) return std::nullopt;
  auto e = load(entry_path(name));
  if (!e) return std::nullopt;
  auto enabled = get(*e, kEnabledKey);
  if (!enabled) return std::nullopt;
  // Any flag other than "false" reads as enabled. The disabled form overwrites bytes 0 and 4, so
  // the template must have at least five bytes.
  auto v = approved_value_enabled();
  if (*enabled == "false") {
    v[0] = 0x03;
    v[4] = 0x01;
  }
  return v;
}

std::expected<void, std::string> XdgAutostart::write_approved(const std::string& name,
                                                              const std::vector<std::uint8_t>& value) {
  if (!valid_name(name)) return std::unexpected("invalid autostart entry name: " + name);
  // The last eight bytes decide: all zero means enabled, any other value disabled. A value shorter
  // than eight bytes counts as enabled. In a twelve-byte value, bytes 4 to 11 are tested.
  bool on = value.size() < 8;
  if (!on) {
    on = true;
    for (auto it = value.end() - 8; it != value.end(); ++it) on = on && *it == 0;
  }
  auto e = load(entry_path(name));
  // The flag needs a file to live in; hiding the new entry keeps read_run reporting no command
  // until write_run supplies one.
  if (!e) {
    e = fresh(name);
    put(*e, "Hidden", "true");
  }
  put(*e, kEnabledKey, on ? "true" : "false");
  return save(entry_path(name), *e);
}

}  // namespace norlet::platform

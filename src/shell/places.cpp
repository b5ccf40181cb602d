#include "shell/places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

#include "shell/shell_words.h"

namespace tarv::shell {

namespace fs = std::filesystem;

namespace {

// The kernel's bound on links followed in one path.
constexpr int kMaxLinks = 40;

// The next segment of `text` from `at` (repeated slashes count as one); `at` moves past it.
std::string_view next_segment(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '/') ++at;
  std::size_t start = at;
  while (at < text.size() && text[at] != '/') ++at;
  return text.substr(start, at - start);
}

void pop_segment(std::string& path) {
  auto slash = path.rfind('/');
  path.erase(slash == 0 || slash == std::string::npos ? 1 : slash);
}

// An absolute path with "." and ".." resolved by its text, and no trailing slash.
std::string normal(std::string_view path) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::string_view part = next_segment(path, at);
    if (part.empty()) break;
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.erase(out.rfind('/'));
      continue;
    }
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

// `dir` (absolute) joined with `word`, as a path joins them.
std::string joined(std::string_view dir, std::string_view word) {
  std::string out(dir);
  if (!out.ends_with('/')) out += '/';
  out += word;
  return out;
}

using MadeLinks = std::unordered_map<std::string, std::string>;

// Walks `rest` from `cur` (canonical), resolving each existing link as the kernel would,
// and the part that does not exist by its text; a path not on disk that `made` names is a
// link the command line makes before it is used.
std::string walk(std::string cur, std::string rest, bool follow_last,
                 const MadeLinks* made = nullptr) {
  int links = 0;
  std::size_t at = 0;
  while (true) {
    std::string_view part = next_segment(rest, at);
    if (part.empty()) break;
    bool slash_after = at < rest.size();
    std::string_view remaining = std::string_view(rest).substr(at);
    bool last = remaining.find_first_not_of('/') == std::string_view::npos;
    if (part == ".") continue;
    if (part == "..") {
      pop_segment(cur);
      continue;
    }
    std::string next = joined(cur, part);
    if (last && !follow_last && !slash_after) return next;
    struct stat st {};
    std::optional<std::string> target;
    if (::lstat(next.c_str(), &st) != 0) {
      if (made == nullptr || made->empty()) return normal(joined(next, remaining));
      // Not there yet: a link the line makes, or a folder it makes on the way to one.
      if (auto it = made->find(next); it != made->end()) target = it->second;
    } else if (S_ISLNK(st.st_mode)) {
      std::array<char, 4096> text{};
      ssize_t n = ::readlink(next.c_str(), text.data(), text.size() - 1);
      if (n > 0) target.emplace(text.data(), static_cast<std::size_t>(n));
    }
    if (target && ++links <= kMaxLinks) {
      std::string followed = std::move(*target);
      if (followed.starts_with('/')) cur = "/";
      followed += '/';
      followed += remaining;
      rest = std::move(followed);
      at = 0;
      continue;
    }
    cur = std::move(next);
  }
  return cur;
}

}  // namespace

std::string with_climbs(std::string_view word) {
  if (word.find_first_of("*?[") == std::string_view::npos) return std::string(word);
  std::string out;
  std::size_t at = 0;
  while (at <= word.size()) {
    std::size_t slash = std::min(word.find('/', at), word.size());
    std::string_view part = word.substr(at, slash - at);
    out += climbing_segment(part) ? std::string_view("..") : part;
    if (slash < word.size()) out += '/';
    at = slash + 1;
  }
  return out;
}

bool climbing_segment(std::string_view segment) {
  if (segment == "..") return true;
  // Only a pattern that starts with a literal "." may match "." or "..".
  return segment.size() >= 2 && segment[0] == '.' &&
         segment.find_first_of("*?[") != std::string_view::npos && glob_match(segment, "..");
}

bool reaches_any_folder(std::string_view word) {
  std::size_t at = 0;
  bool first = true;
  while (at < word.size()) {
    std::string_view part = next_segment(word, at);
    if (part.empty()) break;
    if (climbing_segment(part)) return true;
    if (part == ".") continue;
    if (first && part.find_first_not_of('*') == std::string_view::npos) return true;
    first = false;
  }
  // Nothing but "." and slashes: the folder itself.
  return first && !word.empty();
}

fs::path resolved_on_disk(const fs::path& path, bool follow_last) {
  return fs::path(walk("/", path.string(), follow_last));
}

bool lies_under(std::string_view path, std::string_view root) {
  if (root == "/") return path.starts_with('/');
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

Placer::Placer(fs::path workspace)
    : workspace_(std::move(workspace)), root_(normal(workspace_.native())) {}

const std::string& Placer::real_dir(const std::string& dir) {
  auto it = real_dirs_.find(dir);
  if (it != real_dirs_.end()) return it->second;
  // The workspace root is canonical already, and so usually is the folder a call runs in.
  std::string real = dir == workspace_.native() ? root_ : walk("/", dir, true, &made_);
  return real_dirs_.emplace(dir, std::move(real)).first->second;
}

const Reach& Placer::reach(const std::string& dir, std::string_view word, Links links) {
  std::string key = dir;
  key += '\0';
  key += word;
  key += static_cast<char>('0' + static_cast<int>(links));
  if (auto it = reaches_.find(key); it != reaches_.end()) return it->second;
  Reach out;
  std::string text = with_climbs(word);
  bool absolute = word.starts_with('/');
  out.written = absolute ? std::string(word) : joined(dir, word);
  out.lexical = normal(absolute ? text : joined(dir, text));
  if (links == Links::Unread) {
    // The folder's own links resolved, the word read by its text.
    out.real = absolute ? out.lexical : normal(joined(real_dir(dir), text));
  } else {
    bool last = links == Links::All;
    out.real = absolute ? walk("/", text, last, &made_) : walk(real_dir(dir), text, last, &made_);
  }
  out.inside = lies_under(out.lexical, root_) && lies_under(out.real, root_);
  return reaches_.emplace(std::move(key), std::move(out)).first->second;
}

void Placer::add_made_link(std::string path, std::string target) {
  made_[normal(path)] = std::move(target);
  // What was placed before may lead through it.
  reaches_.clear();
  real_dirs_.clear();
}

bool Placer::plainly_inside(std::string_view word, const std::vector<fs::path>& dirs) {
  if (dirs.empty() || word.empty() || word.starts_with('/') ||
      word.find("..") != std::string_view::npos ||
      word.find_first_of("*?[") != std::string_view::npos) {
    return false;
  }
  return std::all_of(dirs.begin(), dirs.end(), [&](const fs::path& d) {
    return lies_under(d.native(), root_) && lies_under(real_dir(d.native()), root_);
  });
}

Place Placer::place(std::string_view word, const std::vector<fs::path>& dirs, Links links,
                    bool unresolved) {
  Place out;
  if (unresolved || (dirs.empty() && !word.starts_with('/'))) {
    out.anywhere = reaches_any_folder(word);
    return out;
  }
  if (links == Links::Unread && plainly_inside(word, dirs)) {
    // The usual word: no path to build beyond its own, nothing to keep.
    out.where = Place::Where::Inside;
    // A word without "." segments, doubled or trailing slashes is normal as written.
    bool tidy = word.find("//") == std::string_view::npos && !word.ends_with('/') && word != "." &&
                !word.starts_with("./") && word.find("/./") == std::string_view::npos &&
                !word.ends_with("/.");
    out.reaches.reserve(dirs.size());
    for (const fs::path& dir : dirs) {
      Reach& r = out.reaches.emplace_back();
      r.written = joined(dir.native(), word);
      bool normal_dir = dir.native().size() == 1 || !dir.native().ends_with('/');
      r.lexical = tidy && normal_dir ? r.written : normal(r.written);
      const std::string& real = real_dir(dir.native());
      r.real = real == dir.native() ? r.lexical : normal(joined(real, word));
      r.inside = true;
    }
    return out;
  }
  if (word.starts_with('/')) {
    out.reaches.push_back(reach("/", word, links));
  } else {
    out.reaches.reserve(dirs.size());
    for (const fs::path& dir : dirs) out.reaches.push_back(reach(dir.native(), word, links));
  }
  bool all_inside =
      std::all_of(out.reaches.begin(), out.reaches.end(), [](const Reach& r) { return r.inside; });
  out.where = all_inside ? Place::Where::Inside : Place::Where::Outside;
  return out;
}

}  // namespace tarv::shell

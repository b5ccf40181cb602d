#pragma once
// Where a path word of a command leads: inside the workspace, outside it, or somewhere
// that cannot be known. A word is read from each folder its command may run in, both by
// its text (".." resolved lexically, and a glob segment that could match ".." counted as
// "..") and through the links that exist on disk now (its longest existing prefix
// resolved as realpath resolves it). A word whose folder cannot be known and that climbs
// or names a whole folder may reach any folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarv::shell {

/// Whether a path segment is ".." or a glob that could match it (".?", ".[.]", ".*"):
/// bash matches ".." with such a pattern unless globskipdots is set (before bash 5.2,
/// always).
bool climbing_segment(std::string_view segment);

/// `word` with every segment that may match ".." written "..".
std::string with_climbs(std::string_view word);

/// Whether `word` climbs (holds a segment that is or may match "..") or names a whole
/// folder ("*", ".", "./"): from a folder that cannot be known, it may reach any folder.
bool reaches_any_folder(std::string_view word);

/// `path` (absolute) with the links that exist on disk resolved, the rest taken lexically.
/// `follow_last`: a link as the last component is followed; otherwise it stays the link
/// itself, unless a trailing slash follows it.
std::filesystem::path resolved_on_disk(const std::filesystem::path& path, bool follow_last);

/// Whether `path` lies at or below `root` (both absolute, lexically normal).
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root);

/// Where a word leads from one folder.
struct Reach {
  /// The folder joined with the word as written.
  std::filesystem::path written;
  /// The same with ".." (and the globs that may match it) resolved lexically.
  std::filesystem::path lexical;
  /// The same with the links on disk resolved.
  std::filesystem::path real;
  /// Both `lexical` and `real` lie in the workspace.
  bool inside = false;
};

/// Where a path word leads.
struct Place {
  enum class Where { Inside, Outside, Unknown };
  Where where = Where::Unknown;
  /// One per folder the command may run in (one for an absolute word); empty when unknown.
  std::vector<Reach> reaches;
  /// Unknown, and the word climbs or names a whole folder: it may reach any folder.
  bool anywhere = false;
};

/// Places the path words of one reading against a workspace, keeping what it has read
/// from disk for the words and folders it meets again.
class Placer {
 public:
  /// `workspace`: the canonical workspace root.
  explicit Placer(std::filesystem::path workspace);

  /// Where `word` leads from `dirs` (empty: the folder cannot be known). `follow_last`:
  /// the command follows a link named as the last component (chmod, dd, a redirection)
  /// rather than acting on the link (rm). `unresolved`: the word holds an expansion whose
  /// value is unknown.
  Place place(std::string_view word, const std::vector<std::filesystem::path>& dirs,
              bool follow_last, bool unresolved = false);

  const std::filesystem::path& workspace() const { return workspace_; }

 private:
  Reach reach(const std::filesystem::path& dir, std::string_view word, bool follow_last);
  const std::string& real_dir(const std::filesystem::path& dir);

  std::filesystem::path workspace_;
  std::unordered_map<std::string, std::string> real_dirs_;
  std::unordered_map<std::string, Reach> reaches_;
};

}  // namespace tarv::shell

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

/// Whether `path` lies at or below `root` (both absolute and lexically normal, `root`
/// without a trailing slash unless it is "/").
bool lies_under(std::string_view path, std::string_view root);

/// How a place reads the links on disk.
enum class Links {
  /// Not at all: by its text only, for a test that reads the disk itself.
  Unread,
  /// Every link but one named last without a trailing slash, which the command acts on
  /// itself (rm removes the link, not what it leads to).
  ButLast,
  /// Every link, the last one too (chmod, dd and a redirection act through it).
  All,
};

/// Where a word leads from one folder, as absolute paths.
struct Reach {
  /// The folder joined with the word as written.
  std::string written;
  /// The same with ".." (and the globs that may match it) resolved lexically.
  std::string lexical;
  /// The same with the links on disk resolved as asked (`lexical` when they are unread).
  std::string real;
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

  /// Where `word` leads from `dirs` (empty: the folder cannot be known), its links read as
  /// `links` says. `unresolved`: the word holds an expansion whose value is unknown.
  Place place(std::string_view word, const std::vector<std::filesystem::path>& dirs, Links links,
              bool unresolved = false);

  /// Notes a symbolic link that the command line makes (`ln -s`): `path` (absolute) will
  /// lead to `target` (as the link holds it). Where the disk holds nothing at `path`,
  /// words are placed through it as if it were there.
  void add_made_link(std::string path, std::string target);

  /// Whether `word`, read by its text from folders that lie in the workspace (their links
  /// resolved), stays in it for certain: it neither climbs nor globs. The quick answer
  /// for most words; false says only that `place` must be asked.
  bool plainly_inside(std::string_view word, const std::vector<std::filesystem::path>& dirs);

  const std::filesystem::path& workspace() const { return workspace_; }
  /// The workspace root as `lies_under` compares it.
  const std::string& root() const { return root_; }

 private:
  const Reach& reach(const std::string& dir, std::string_view word, Links links);
  const std::string& real_dir(const std::string& dir);

  std::filesystem::path workspace_;
  std::string root_;  // the workspace root as text
  std::unordered_map<std::string, std::string> real_dirs_;
  std::unordered_map<std::string, Reach> reaches_;
  std::unordered_map<std::string, std::string> made_;
};

}  // namespace tarv::shell

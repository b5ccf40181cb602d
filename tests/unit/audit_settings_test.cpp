/*
 * Checks that credentials are hidden when an address is shown, and that the evidence paths cover
 * both a linked database name and the real file with its companions.
 */
#include "audit/audit_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "test_dir.h"

namespace tarv {
namespace {

TEST(RedactUserinfo, HidesCredentialsOnly) {
  // Everything up to the last @ before the host goes, with or without a scheme; an @ in the path
  // or query stays.
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:pw@notary.example/x", "https://***@notary.example/x"},
      {"https://a@b@notary.example", "https://***@notary.example"},
      {"https://notary.example/path@x", "https://notary.example/path@x"},
      {"https://notary.example?q=a@b", "https://notary.example?q=a@b"},
      {"https://notary.example", "https://notary.example"},
      {"user:pw@host", "***@host"},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(redact_userinfo(in), want) << in;
}

TEST(EvidencePaths, NameTheFilesBesideTheDatabaseALinkLeadsTo) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  std::filesystem::create_symlink("real/audit.db", dir.file("link.db"));
  ::setenv("TARV_AUDIT_DB", dir.file("link.db").c_str(), 1);
  std::vector<std::filesystem::path> paths = evidence_paths();
  ::unsetenv("TARV_AUDIT_DB");
  // Only the folder is resolved, because audit.db is never created and canonical fails on a
  // missing path.
  auto real = std::filesystem::canonical(dir.file("real")) / "audit.db";
  for (std::string name :
       {dir.file("link.db"), dir.file("link.db-wal"), dir.file("link.db.anchors"), real.string(),
        real.string() + "-wal", real.string() + "-shm", real.string() + "-journal",
        real.string() + "-reserve"}) {
    // Only presence is checked, so further paths in the list do no harm.
    EXPECT_NE(std::find(paths.begin(), paths.end(), std::filesystem::path(name)), paths.end())
        << name;
  }
}

}  // namespace
}  // namespace tarv

// Where the library builds take FreeType's and Allegro's release tarballs
// from (scripts/lib/vendor-libs.sh, find_tarballs): the given folder, the
// cache, or a depth-1 clone of each library's pinned release tag. The clones
// come from the local copies of the upstream repositories in
// ../shared/upstream, through the settings that name the upstream
// addresses, and the tarballs made from them must be the bytes the checksum
// list holds; a tag that names another commit, or an address that cannot be
// reached, stops the build before anything is built, with one line.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell_command.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = SOURCE_DIR;
const fs::path upstream_dir = source_dir / "../shared/upstream";
const fs::path shared_vendor_dir = source_dir / "../shared/vendor";

// A build's start, up to where the libraries would be built: the tarballs
// found, then the folder they are in, and a mark that building began. It
// runs in a copy of the tree's scripts and lists, which a case may alter.
constexpr const char *driver = R"sh(set -euo pipefail
here=$1
say() { echo "build-test: $*"; }
die() {
  echo "build-test: $*" >&2
  exit 1
}
. "$here/scripts/lib/vendor-libs.sh"
find_tarballs
echo "vendor_dir=$vendor_dir"
echo "building"
)sh";

std::string read_file(const fs::path &path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A listed tarball: its name, checksum, and its library's tag and commit.
struct tarball {
  std::string name, sum, library, tag, commit;
};

// The tarballs of the checksum list of the tree at TOP, with the pins of
// their libraries.
std::vector<tarball> listed_tarballs(const fs::path &top = source_dir) {
  std::map<std::string, std::pair<std::string, std::string>> pins;
  std::istringstream pin_lines(read_file(top / "packaging/windows/vendor-upstream.txt"));
  for (std::string line; std::getline(pin_lines, line);) {
    std::istringstream fields(line);
    std::string library, tag, commit;
    if (line.empty() || line[0] == '#' || !(fields >> library >> tag >> commit))
      continue;
    pins[library] = {tag, commit};
  }
  std::vector<tarball> list;
  std::istringstream sum_lines(read_file(top / "packaging/windows/vendor.sha256"));
  for (std::string sum, name; sum_lines >> sum >> name;) {
    const std::string library = name.substr(0, name.find('-'));
    list.push_back({name, sum, library, pins[library].first, pins[library].second});
  }
  return list;
}

// The listed tarball of a library in the tree at TOP.
tarball listed(const std::string &library, const fs::path &top = source_dir) {
  for (const tarball &t : listed_tarballs(top))
    if (t.library == library)
      return t;
  ADD_FAILURE() << "vendor.sha256 names no " << library << " tarball";
  return {};
}

std::string sha256(const fs::path &path) {
  const shell::result r = shell::run("sha256sum " + shell::quoted(path.string()));
  return r.output.substr(0, r.output.find(' '));
}

// The names of the entries of a folder, sorted; none if it is not there.
std::vector<std::string> entries(const fs::path &dir) {
  std::vector<std::string> names;
  if (fs::is_directory(dir))
    for (const auto &entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The environment setting that points a library's clone at an address.
std::string url_setting(const std::string &library, const std::string &url) {
  std::string upper = library;
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "DATECOLOR_" + upper + "_URL=" + shell::quoted(url);
}

// A run of the driver in a scratch folder: a given vendor folder, a cache
// and a temporary folder of its own, and its outputs.
struct run_result {
  int status;
  std::string out, err;
};

class VendorFetch : public testing::Test {
protected:
  shell::scratch scratch;
  fs::path root = scratch.path;
  fs::path given = root / "given", cache = root / "cache", tmp = root / "tmp";
  fs::path cached = cache / "datecolor/vendor", tree = root / "tree";

  void SetUp() override {
    if (!fs::is_directory(upstream_dir) || !fs::is_directory(shared_vendor_dir))
      GTEST_SKIP() << "no ../shared/upstream and ../shared/vendor beside the tree: the copies "
                      "of the libraries' repositories and their tarballs are on the test machines "
                      "only";
    fs::create_directories(given);
    fs::create_directories(tmp);
    std::ofstream(root / "driver.sh") << driver;
    for (const char *file :
         {"scripts/lib/vendor-libs.sh", "scripts/lib/run-step.sh",
          "packaging/windows/vendor.sha256", "packaging/windows/vendor-upstream.txt"}) {
      fs::create_directories((tree / file).parent_path());
      fs::copy(source_dir / file, tree / file);
    }
  }

  // The address of a local upstream copy.
  static std::string local(const std::string &library) {
    return "file://" + fs::canonical(upstream_dir).string() + "/" +
           (library == "allegro" ? "allegro5.git" : "freetype.git");
  }

  // Runs the driver with the settings given (NAME=VALUE, quoted).
  run_result run(const std::vector<std::string> &settings) {
    std::string command = "(cd " + shell::quoted(root.string()) +
                          " && DATECOLOR_VENDOR_DIR=" + shell::quoted(given.string()) +
                          " XDG_CACHE_HOME=" + shell::quoted(cache.string()) +
                          " TMPDIR=" + shell::quoted(tmp.string());
    for (const std::string &s : settings)
      command += " " + s;
    command += " bash driver.sh " + shell::quoted(tree.string()) + " >out.txt 2>err.txt)";
    const shell::result r = shell::run(command);
    return {r.status, read_file(root / "out.txt"), read_file(root / "err.txt")};
  }

  // Puts the shared copy of a library's listed tarball in a folder.
  static void copy_listed(const std::string &library, const fs::path &dir) {
    fs::create_directories(dir);
    const std::string name = listed(library).name;
    fs::copy_file(shared_vendor_dir / name, dir / name);
  }
};

// Where the tarballs are at the start, and where the build must find them.
struct found_case {
  const char *name;
  std::vector<std::string> in_given, in_cache; // libraries whose tarball is there
  std::vector<std::string> reachable;          // libraries whose upstream copy can be cloned
  bool from_given;                             // all are used from the given folder
};

void PrintTo(const found_case &c, std::ostream *os) { *os << c.name; }

const found_case found_cases[] = {
    // With nothing given and nothing cached, both are made from upstream.
    {"NothingGiven", {}, {}, {"allegro", "freetype"}, false},
    // A folder holding both is used as it is, and nothing is cloned; the
    // cache keeps copies for builds from other copies of the tree.
    {"AllGiven", {"allegro", "freetype"}, {}, {}, true},
    // A folder holding one: the cache takes it, and the other is made.
    {"OneGiven", {"allegro"}, {}, {"freetype"}, false},
    // Tarballs made before are used from the cache, with no clone.
    {"AllCached", {}, {"allegro", "freetype"}, {}, false},
};

class FoundTest : public VendorFetch, public testing::WithParamInterface<found_case> {};

TEST_P(FoundTest, EveryTarballIsTheListedBytesInOneFolder) {
  const found_case &c = GetParam();
  std::vector<std::string> settings;
  for (const tarball &t : listed_tarballs()) {
    const bool reachable =
        std::find(c.reachable.begin(), c.reachable.end(), t.library) != c.reachable.end();
    settings.push_back(
        url_setting(t.library, reachable ? local(t.library) : "file:///nonexistent/upstream.git"));
  }
  for (const std::string &library : c.in_given)
    copy_listed(library, given);
  for (const std::string &library : c.in_cache)
    copy_listed(library, cached);

  const run_result r = run(settings);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path used = c.from_given ? given : cached;
  EXPECT_NE(r.out.find("vendor_dir=" + used.string() + "\n"), std::string::npos) << r.out;
  std::vector<std::string> names;
  for (const tarball &t : listed_tarballs()) {
    EXPECT_EQ(sha256(used / t.name), t.sum) << t.name;
    names.push_back(t.name);
  }
  std::sort(names.begin(), names.end());
  // The cache holds the tarballs, checked, and no temporary file is left.
  EXPECT_EQ(entries(cached), names);
  for (const tarball &t : listed_tarballs())
    EXPECT_EQ(sha256(cached / t.name), t.sum) << t.name;
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(VendorTarballs, FoundTest, testing::ValuesIn(found_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A tarball source that the build must refuse, and the one line it says
// after its name: $TAG, $COMMIT, $NAME and $SUM stand for the library's
// pinned tag and commit, and its tarball's name and checksum, $LISTED for
// the checksum that the tree's list holds, $URL for the address, $CACHED
// for the cache's copy of the tarball and $FOUND for that copy's checksum,
// and $OFFLINE for the way round a failed fetch that the line ends with.
struct refused_case {
  const char *name;
  const char *library;
  // Sets up the source in the scratch folder (a shell command run there
  // with $UPSTREAM, $TAG, $COMMIT, $NAME, $SHARED (the shared copy of the
  // tarball) and $CACHED set, and the copy of the tree in tree/).
  const char *make_source;
  const char *url;
  const char *line;
};

void PrintTo(const refused_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const refused_case refused_cases[] = {
    // A copy whose tag names a new commit on top of the pinned one.
    {"TagNamesAnotherCommit", "freetype",
     "git clone --quiet --bare \"$UPSTREAM\" moved.git && cd moved.git && "
     "new=$(GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org GIT_COMMITTER_NAME=t "
     "GIT_COMMITTER_EMAIL=t@example.org git commit-tree -p \"$TAG^{commit}\" -m moved "
     "\"$TAG^{tree}\") && git tag -f \"$TAG\" \"$new\" >/dev/null && git rev-parse \"$new\" "
     ">../new-commit.txt",
     "file://$ROOT/moved.git",
     "freetype: tag $TAG of $URL names commit $NEW, not $COMMIT as "
     "packaging/windows/vendor-upstream.txt pins; $OFFLINE\n"},
    {"AddressUnreachable", "allegro", "true", "file:///nonexistent/allegro5.git",
     "allegro: cloning tag $TAG of $URL failed (fatal: '/nonexistent/allegro5.git' does not "
     "appear to be a git repository); $OFFLINE\n"},
    // The sound source, but a list whose checksum the bytes made do not have.
    {"ListedChecksumDiffers", "freetype",
     "sed -i \"s/^[0-9a-f]*  $NAME\\$/$(printf %064d 0)  $NAME/\" "
     "tree/packaging/windows/vendor.sha256",
     "$UPSTREAM",
     "freetype: the tarball made from tag $TAG of $URL has checksum $SUM, not $LISTED as "
     "packaging/windows/vendor.sha256 says; $OFFLINE\n"},
    // A cached tarball is checked too, and never replaced unasked.
    {"CachedCopyAltered", "allegro",
     "mkdir -p \"${CACHED%/*}\" && cp \"$SHARED\" \"$CACHED\" && echo >>\"$CACHED\"",
     "$UPSTREAM",
     "$CACHED has checksum $FOUND, not $SUM as packaging/windows/vendor.sha256 says; remake it "
     "from its upstream release tag as docs/windows.md says\n"},
};
// clang-format on

// The text with every $NAME of the table replaced by its value.
std::string filled_in(std::string text, const std::map<std::string, std::string> &table) {
  for (const auto &[name, value] : table)
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  return text;
}

class RefusedTest : public VendorFetch, public testing::WithParamInterface<refused_case> {};

TEST_P(RefusedTest, StopsBeforeBuildingWithOneLine) {
  const refused_case &c = GetParam();
  const tarball t = listed(c.library);
  const fs::path cached_tarball = cached / t.name;
  const shell::result made = shell::run(
      "cd " + shell::quoted(root.string()) + " && UPSTREAM=" + shell::quoted(local(c.library)) +
      " TAG=" + shell::quoted(t.tag) + " COMMIT=" + shell::quoted(t.commit) + " NAME=" +
      shell::quoted(t.name) + " SHARED=" + shell::quoted((shared_vendor_dir / t.name).string()) +
      " CACHED=" + shell::quoted(cached_tarball.string()) + " && " + c.make_source);
  ASSERT_EQ(made.status, 0) << made.output;
  const bool was_cached = fs::exists(cached_tarball);
  const std::string found = was_cached ? sha256(cached_tarball) : "";
  std::map<std::string, std::string> table = {{"$ROOT", root.string()},
                                              {"$TAG", t.tag},
                                              {"$COMMIT", t.commit},
                                              {"$NAME", t.name},
                                              {"$SUM", t.sum},
                                              {"$LISTED", listed(c.library, tree).sum},
                                              {"$UPSTREAM", local(c.library)},
                                              {"$CACHED", cached_tarball.string()},
                                              {"$FOUND", found}};
  const std::string new_commit = read_file(root / "new-commit.txt");
  table["$NEW"] = new_commit.substr(0, new_commit.find('\n'));
  table["$URL"] = filled_in(c.url, table);
  table["$OFFLINE"] = filled_in("to build offline, set DATECOLOR_VENDOR_DIR to a folder holding "
                                "$NAME (sha256 $LISTED), made as docs/windows.md says",
                                table);

  // The other library is in the given folder: only this one is missing.
  for (const tarball &other : listed_tarballs())
    if (other.library != c.library)
      copy_listed(other.library, given);
  const run_result r = run({url_setting(c.library, table["$URL"])});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "build-test: " + filled_in(c.line, table));
  EXPECT_EQ(r.out.find("building"), std::string::npos) << r.out;
  // Nothing unchecked is kept, and what was cached stays as it was.
  EXPECT_EQ(fs::exists(cached_tarball), was_cached);
  if (was_cached) {
    EXPECT_EQ(sha256(cached_tarball), found);
  }
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(VendorSources, RefusedTest, testing::ValuesIn(refused_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

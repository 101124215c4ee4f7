/*
 * Tests MessageLog against a FakeView whose characters are 7 pixels wide and whose lines are 16
 * pixels high, so scroll sizes, steps and draw positions can be checked as exact numbers. Each
 * line gets the fake clock's stamp followed by two blanks. It is kept in a bounded list, passed to
 * an optional listener and appended to an optional log file, which the tests place in a fresh
 * temporary folder and remove in TearDown. The file tests cover failing opens and writes, the
 * owner-only mode, and refusing to write through a symbolic link, a second hard link or another
 * user's file. The scrolling keys are traced from given start positions.
 */
#include "base/message_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"

namespace kestrel {
namespace {

using test::FakeClock;
using test::localTime;

// A window of fixed metrics: every character 7 wide, every line 16 high.
class FakeView final : public LogView {
 public:
  // Fixed metrics make every expected pixel value a multiple of 7 or 16.
  Extent characterExtent() override { return {7, 16}; }
  Extent textExtent(const std::string& text) override {
    // The width is the byte count times 7, so here a two-byte UTF-8 letter is as wide as two
    // characters.
    return {7 * static_cast<int>(text.size()), 16};
  }
  // Records the scroll range and step that the log sets, for the scrolling tests to read.
  void setScrollSizes(Extent total, Extent step) override {
    scrollSize = total;
    scrollStep = step;
  }
  ScrollPosition scrollPosition() override { return position; }
  void scrollTo(ScrollPosition p) override { position = p; }
  int clientHeight() override { return client; }
  // Counts repaints so a test can see that the log asked the view to redraw.
  void repaintNow() override { ++repaints; }
  void drawText(int x, int y, const std::string& text, Rgb colour) override {
    drawn.push_back({x, y, text, colour});
  }

  struct Drawn {
    int x, y;
    std::string text;
    Rgb colour;
  };
  Extent scrollSize, scrollStep;
  ScrollPosition position;
  int client = 64;  // four lines
  int repaints = 0;
  std::vector<Drawn> drawn;
};

// Reads the file line by line without the line ends. A missing file gives an empty vector.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class MessageLogTest : public ::testing::Test {
 protected:
  void SetUp() override { log.AttachView(&view); }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const LogLine& line : log.lines()) result.push_back(line.text);
    return result;
  }
  // mkdtemp fills in the X characters in place. The folder is made only on the first call, so
  // tests that never ask for it leave nothing to remove.
  std::string folder() {
    if (folder_.empty()) {
      char pattern[] = "/tmp/kestrel-log-XXXXXX";
      folder_ = ::mkdtemp(pattern);
    }
    return folder_;
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // The clock is declared before the log, so it exists before the log is made and every stamp in
  // these tests reads the same time.
  FakeClock clock{localTime(2026, 12, 10, 7, 5, 9)};
  FakeView view;
  MessageLog log;
  std::string folder_;
};

// The stamp is date, blank, time and two blanks. The message's own two leading blanks follow
// unchanged, giving four blanks in a row.
TEST_F(MessageLogTest, StampsEachLineAndKeepsLeadingBlanks) {
  log.AddLine("  indented", Note);
  ASSERT_EQ(log.lineCount(), 1);
  EXPECT_EQ(log.lines().front().text, "2026-12-10 07:05:09    indented");
  EXPECT_EQ(log.lines().front().kind, Note);
  EXPECT_GT(view.repaints, 0);
}

// A blank-only message is dropped before anything is written, so the log file is not even created.
TEST_F(MessageLogTest, IgnoresEmptyAndBlankMessagesEverywhere) {
  std::string file = folder() + "/trace.log";
  log.Configure(10, file, false);
  log.AddLine("", Normal);
  log.AddLine("    ", Error);
  EXPECT_EQ(log.lineCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The maximum is clamped to the range 10 to 1000: 5 and -3 become 10, and 5000 becomes 1000.
// Without Configure the maximum is 100.
TEST_F(MessageLogTest, ClampsTheMaximumLineCount) {
  struct Case {
    int configured, expected;
  };
  for (Case c : {Case{5, 10}, Case{10, 10}, Case{200, 200}, Case{5000, 1000}, Case{-3, 10}}) {
    MessageLog other;
    other.Configure(c.configured, "", false);
    EXPECT_EQ(other.maxLines(), c.expected) << c.configured;
  }
  EXPECT_EQ(MessageLog().maxLines(), 100);
}

// At the minimum of 10 lines the eleventh line drops the oldest. totalHeight is 10 lines times 16,
// which is 160.
TEST_F(MessageLogTest, TheEleventhLinePushesOutTheFirst) {
  log.Configure(10, "", false);
  for (int i = 1; i <= 11; ++i) log.AddLine("line " + std::to_string(i), Normal);
  EXPECT_EQ(log.lineCount(), 10);
  EXPECT_EQ(texts().front(), "2026-12-10 07:05:09  line 2");
  EXPECT_EQ(texts().back(), "2026-12-10 07:05:09  line 11");
  EXPECT_EQ(log.totalHeight(), 160);
}

// A debug line is dropped outside debug mode and when its first part is null. Null later parts are
// skipped, and the rest are joined with single blanks after "Debug: ". Debug lines get the Note
// kind.
TEST_F(MessageLogTest, DebugLinesNeedDebugModeAndAFirstPart) {
  log.AddDebugLine("hidden");
  log.Configure(100, "", true);
  log.AddDebugLine(nullptr, "B");
  EXPECT_EQ(log.lineCount(), 0);
  log.AddDebugLine("A", nullptr, "C", nullptr);
  log.AddDebugLine("A", "B", "C", "D");
  ASSERT_EQ(log.lineCount(), 2);
  EXPECT_EQ(texts()[0], "2026-12-10 07:05:09  Debug: A C");
  EXPECT_EQ(texts()[1], "2026-12-10 07:05:09  Debug: A B C D");
  EXPECT_EQ(log.lines().front().kind, Note);
}

// DebugLine writes to whichever log was installed with setProgramLog. It is reset to null before
// the test ends, so nothing can write to this log once it is destroyed.
TEST_F(MessageLogTest, DebugLineGoesThroughTheProgramLog) {
  DebugLine("nobody listens");  // no program log yet: nothing happens
  log.Configure(100, "", true);
  setProgramLog(&log);
  DebugLine("hash", "slot", "17");
  setProgramLog(nullptr);
  ASSERT_EQ(log.lineCount(), 1);
  EXPECT_EQ(texts()[0], "2026-12-10 07:05:09  Debug: hash slot 17");
}

// The file is opened for appending, so the earlier run's line survives. Clear empties only the
// shown lines and leaves the file as it is.
TEST_F(MessageLogTest, AppendsEveryLineToTheLogFileAndClearKeepsIt) {
  std::string file = folder() + "/trace.log";
  { std::ofstream(file) << "earlier run\n"; }
  log.Configure(100, file, false);
  log.AddLine("first", Normal);
  log.AddLine("second", Error);
  log.Clear();
  log.AddLine("third", Normal);
  EXPECT_EQ(texts(), std::vector<std::string>{"2026-12-10 07:05:09  third"});
  EXPECT_EQ(readLines(file), (std::vector<std::string>{"earlier run", "2026-12-10 07:05:09  first",
                                                       "2026-12-10 07:05:09  second",
                                                       "2026-12-10 07:05:09  third"}));
}

// When the file cannot be opened, every added line is followed by a failure line of the Error
// kind, reported again each time rather than once.
TEST_F(MessageLogTest, EveryLineIsFollowedByTheOpenFailureWhenTheFileCannotBeOpened) {
  std::string file = folder() + "/no/such/folder/trace.log";
  log.Configure(100, file, false);
  log.AddLine("one", Normal);
  log.AddLine("two", Note);
  std::string failure =
      "2026-12-10 07:05:09  Cannot open output trace file '" + file + "' for output";
  EXPECT_EQ(texts(), (std::vector<std::string>{"2026-12-10 07:05:09  one", failure,
                                               "2026-12-10 07:05:09  two", failure}));
  EXPECT_EQ(std::next(log.lines().begin())->kind, Error);
}

// /dev/full takes the open but fails every write, so the write failure shows up as a second line.
TEST_F(MessageLogTest, AWriteFailureIsShownAndNotWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  log.Configure(100, "/dev/full", false);
  log.AddLine("lost", Normal);
  ASSERT_EQ(log.lineCount(), 2);
  EXPECT_EQ(texts()[1],
            "2026-12-10 07:05:09  Cannot write to output trace file '/dev/full' for output");
}

// Control bytes become \xHH escapes in upper-case hex, an inner line feed becomes a blank, and
// trailing line ends are removed. The view, the listener and the file all receive the same text.
TEST_F(MessageLogTest, ControlBytesAreShownAsEscapesInTheViewTheListenerAndTheFile) {
  std::string file = folder() + "/trace.log";
  log.Configure(100, file, false);
  std::vector<std::string> heard;
  log.setLineListener([&](const LogLine& line) { heard.push_back(line.text); });
  // An escape sequence, a NUL in the middle, a tab, a line feed (a blank: drivers break
  // their messages into lines), a carriage return, DEL and a UTF-8 C1 control (CSI); a
  // UTF-8 letter stays. Line ends at the end are dropped.
  using namespace std::string_literals;
  // The s suffix makes a std::string whose length includes the embedded NUL; a plain character
  // pointer would end at it.
  log.AddLine(
      "a\x1b[31mred\0tail\tx\ny\rz\x7f\xc2\x9b"
      "2J \xc3\xa9\r\n"s,
      Error);
  const std::string shown =
      "2026-12-10 07:05:09  a\\x1B[31mred\\x00tail\\x09x y\\x0Dz\\x7F\\xC2\\x9B2J \xc3\xa9";
  EXPECT_EQ(texts(), std::vector<std::string>{shown});
  EXPECT_EQ(heard, std::vector<std::string>{shown});
  EXPECT_EQ(readLines(file), std::vector<std::string>{shown});
}

// The file is created with mode 0600. Pointed at a symbolic link, the log reports an open failure
// after each line, and after the first line also a line naming the link. The link's target keeps
// its content.
TEST_F(MessageLogTest, TheLogFileIsMadeForItsOwnerOnlyAndALinkAtItsNameIsNotFollowed) {
  std::string file = folder() + "/trace.log";
  log.Configure(100, file, false);
  log.AddLine("private", Normal);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // A link planted at the name of the log file: the file it points at stays untouched.
  std::string victim = folder() + "/victim.txt";
  { std::ofstream(victim) << "keep\n"; }
  std::string planted = folder() + "/planted.log";
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  log.Configure(100, planted, false);
  log.Clear();
  log.AddLine("one", Normal);
  log.AddLine("two", Normal);
  const std::string stamp = "2026-12-10 07:05:09  ";
  const std::string failure = stamp + "Cannot open output trace file '" + planted + "' for output";
  EXPECT_EQ(texts(),
            (std::vector<std::string>{stamp + "one", failure,
                                      stamp + "The log file name '" + planted +
                                          "' is a symbolic link: nothing is written through it",
                                      stamp + "two", failure}));
  EXPECT_EQ(readLines(victim), std::vector<std::string>{"keep"});
}

// A file at the log file's name that is not the running user's own, or that
// has a second name, could be anybody's file: nothing is appended to it.
TEST_F(MessageLogTest, NeverAppendsToAFileOfAnotherUserOrWithASecondLink) {
  const std::string stamp = "2026-12-10 07:05:09  ";
  struct Case {
    const char* name;
    const char* reason;
  };
  // The linked case adds a second hard link to the file. The foreign case hands the file to
  // another uid and makes it writable by everyone, so only its ownership, not its permissions, can
  // stop the write.
  for (const Case& c :
       {Case{"linked", "has more than one link"}, Case{"foreign", "belongs to another user"}}) {
    SCOPED_TRACE(c.name);
    std::string victim = folder() + "/" + c.name + "-victim.txt";
    { std::ofstream(victim) << "keep\n"; }
    std::string name = victim;
    if (std::string(c.name) == "linked") {
      name = folder() + "/" + c.name + ".log";
      ASSERT_EQ(::link(victim.c_str(), name.c_str()), 0);
    } else {
      // Only root can give a file away; other users cannot meet this case.
      if (::geteuid() != 0) continue;
      ASSERT_EQ(::chown(victim.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
    }
    log.Configure(100, name, false);
    log.Clear();
    log.AddLine("one", Normal);
    log.AddLine("two", Normal);
    const std::string failure = stamp + "Cannot open output trace file '" + name + "' for output";
    EXPECT_EQ(texts(), (std::vector<std::string>{stamp + "one", failure,
                                                 stamp + "The log file '" + name + "' " + c.reason +
                                                     ": nothing is written to it",
                                                 stamp + "two", failure}));
    // In both cases the existing file keeps its single line.
    EXPECT_EQ(readLines(victim), std::vector<std::string>{"keep"});
  }
}

// Each kind from Dim to Error, four in all, is drawn in its own colour at y = 16 × its index.
TEST_F(MessageLogTest, DrawsEveryLineInTheColourOfItsKind) {
  for (int kind = Dim; kind <= Error; ++kind) log.AddLine("kind " + std::to_string(kind), kind);
  log.Draw();
  ASSERT_EQ(view.drawn.size(), 4u);
  const Rgb expected[] = {{128, 128, 128}, {0, 0, 0}, {0, 0, 128}, {255, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(view.drawn[i].colour, expected[i]);
    EXPECT_EQ(view.drawn[i].y, 16 * i);
  }
}

// Each line is a 21-character stamp plus 10 digits, 31 characters or 217 pixels wide. Ten lines
// are 160 high, and with a client height of 64 the view scrolls to 96, so the newest line sits at
// the bottom.
TEST_F(MessageLogTest, ScrollsToShowTheNewestLineAtTheBottom) {
  EXPECT_EQ(view.scrollStep.height, 16);
  for (int i = 0; i < 10; ++i) log.AddLine("0123456789", Normal);
  EXPECT_EQ(view.scrollSize.height, 160);
  EXPECT_EQ(view.scrollSize.width, 7 * 31);
  EXPECT_EQ(view.position, (ScrollPosition{0, 160 - 64}));
}

TEST_F(MessageLogTest, HandlesTheScrollingKeys) {
  for (int i = 0; i < 10; ++i) log.AddLine("0123456789", Normal);  // 160 high, 217 wide
  struct Case {
    ScrollPosition from;
    LogKey key;
    ScrollPosition to;
  };
  // PageUp from 100 gives 36, which rounds up to the whole line at 48; PageDown from 10 gives 74,
  // which rounds down to 64. Line keys stop at 144, the top of the last line, and horizontal keys
  // at 210, which is 217 less one character. End goes to 96, where the last line meets the bottom.
  const Case cases[] = {
      // A page from a cut top line ends on a whole line: no half line at the top.
      {{0, 100}, LogKey::PageUp, {0, 48}},  {{0, 96}, LogKey::PageUp, {0, 32}},
      {{0, 30}, LogKey::PageUp, {0, 0}},    {{0, 0}, LogKey::PageDown, {0, 64}},
      {{0, 10}, LogKey::PageDown, {0, 64}}, {{0, 120}, LogKey::PageDown, {0, 144}},
      {{5, 50}, LogKey::Home, {0, 0}},      {{5, 0}, LogKey::End, {0, 96}},
      {{3, 0}, LogKey::Left, {0, 0}},       {{14, 0}, LogKey::Left, {7, 0}},
      {{0, 10}, LogKey::Up, {0, 0}},        {{0, 144}, LogKey::Down, {0, 144}},
      {{0, 16}, LogKey::Down, {0, 32}},     {{203, 0}, LogKey::Right, {210, 0}},
      {{210, 0}, LogKey::Right, {210, 0}},
  };
  for (const Case& c : cases) {
    view.position = c.from;
    EXPECT_TRUE(log.HandleKey(c.key));
    EXPECT_EQ(view.position, c.to)
        << "key " << static_cast<int>(c.key) << " from " << c.from.x << "," << c.from.y;
  }
  view.position = {0, 50};
  // Any other key is not handled: HandleKey returns false and the position stays.
  EXPECT_FALSE(log.HandleKey(LogKey::Other));
  EXPECT_EQ(view.position, (ScrollPosition{0, 50}));
}

// The listener receives the full stamped text of each shown line.
TEST_F(MessageLogTest, PassesEveryShownLineToTheListener) {
  std::vector<std::string> heard;
  log.setLineListener([&](const LogLine& line) { heard.push_back(line.text); });
  log.AddLine("hello", Normal);
  EXPECT_EQ(heard, std::vector<std::string>{"2026-12-10 07:05:09  hello"});
}

}  // namespace
}  // namespace kestrel

/*
 * Checks the text written for a configuration against three yardsticks: a stored golden file,
 * nlohmann's dump(2) of to_json(), and the record that read_app_config() makes of it.
 * golden_record() supplies small, awkward content, numbered_catalogue() catalogues large enough to
 * span several runs of records. The later tests turn to RecordList, whose copies share their
 * records and the JSON text remembered for them. There the order counts: a list is written first,
 * then copied, then the copy is changed, so that what was left alone can be reused.
 */
#include <gtest/gtest.h>

#include "lib/base/json_writer.hpp"
#include "lib/config/defaults.hpp"
#include "lib/config/reader.hpp"
#include "lib/config/records.hpp"
#include "lib/config/writer.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using nlohmann::json;

// Must stay in step with written.json, value for value. Other tests lean on its shape too: they
// change projects[0], projects[1] and editors[1], and need the second project to have no default
// preset.
AppConfig golden_record() {
    AppConfig config;
    Project first;
    first.id = "p1";
    // Quotes here, and a newline, tab and backslash in the description below, put escapes into the
    // golden text beside unescaped Chinese.
    first.title = "演示 \"Demo\"";
    first.description = "第一行\n\ttab \\ back";
    first.path = "/home/u/代码/demo";
    first.icon_color = "blue";
    first.category_id = "category-1";
    first.presets = {{"s1", "Start", "./start.sh"}};
    first.default_preset_id = "s1";
    Project second;
    second.id = "p2";
    second.title = "Bare";
    second.path = "/srv/bare";
    second.url = "https://example.org";
    second.icon = "bot";
    second.editor_id = "e1";
    config.projects = {first, second};
    config.categories = {{"category-1", "分类 1"}};
    // One editor has an argument and the other none, so both a filled array and a bare [] occur in
    // the text.
    config.editors = {{"e1", "VS Code", "code", {"{path}"}}, {"e2", "Vim", "vim", {}}};
    config.default_terminal_id = "system";
    config.terminal = {"system", ""};
    config.appearance = {"#3366cc", "geist", "dark", "en-US"};
    return config;
}

TEST(ConfigWriter, MatchesTheWrittenFormExactly) {
    const std::string expected = testing::read_file(std::string(ORVIK_FIXTURES) + "/written.json");
    EXPECT_EQ(write_app_config(golden_record()), expected);
}

TEST(ConfigWriter, WrittenFormReadsBackToTheSameRecord) {
    const AppConfig record = golden_record();
    // The view points into a temporary that lasts to the end of this statement: long enough for
    // the read, but not for a view kept in a variable.
    auto again = read_app_config(std::string_view(write_app_config(record)));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), record);
}

// Members added later are written only when they say something, so a file
// that never used them is written byte for byte as before (the golden file).
TEST(ConfigWriter, PinsAndTheTemplatesFolderAreWrittenOnlyWhenSet) {
    AppConfig config = golden_record();
    const std::string plain = write_app_config(config);
    // golden_record() sets neither member, so not even a null or a false may stand for them.
    EXPECT_EQ(plain.find("pinned"), std::string::npos);
    EXPECT_EQ(plain.find("projectTemplatesFolder"), std::string::npos);

    config.projects[1].pinned = true;
    config.project_templates_folder = "/home/u/templates";
    const std::string text = write_app_config(config);
    // Checks the place as well as the value: directly after defaultPresetId, null because this
    // project sets none, and without a comma, so last in its object.
    EXPECT_NE(text.find("\"defaultPresetId\": null,\n      \"pinned\": true\n"), std::string::npos)
        << text;
    // The folder is the last member of the root, as the unindented closing brace straight after it
    // shows.
    EXPECT_NE(text.find("\"projectTemplatesFolder\": \"/home/u/templates\"\n}"), std::string::npos)
        << text;
    EXPECT_EQ(text, to_json(config).dump(2));
    EXPECT_EQ(read_app_config(std::string_view(text)).value(), config);

    // `member` is a whole JSON member, key included, pasted in after the path's comma.
    struct Case {
        const char* member;
        bool pinned;
    };
    // An explicit null reads as not pinned, just like false, while the string tried after the loop
    // is an error.
    for (const Case c : {Case{R"("pinned": false)", false}, Case{R"("pinned": null)", false},
                         Case{R"("pinned": true)", true}}) {
        const std::string file =
            std::string(R"({"projects": [{"id": "p", "title": "P", "path": "/p", )") + c.member +
            "}]}";
        auto read = read_app_config(file);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read->projects[0].pinned, c.pinned) << c.member;
    }
    auto wrong = read_app_config(
        R"({"projects": [{"id": "p", "title": "P", "path": "/p", "pinned": "yes"}]})");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().find("expected a boolean"), std::string::npos) << wrong.error();
}

TEST(ConfigWriter, ControlCharactersAreEscapedAndNothingElse) {
    AppConfig config = default_app_config();
    config.categories = {{"c", std::string("a\x01") + "é/"}};
    const std::string text = write_app_config(config);
    EXPECT_NE(text.find(R"("name": "a\u0001é/")"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

TEST(ConfigWriter, StreamedFormEqualsTheOrderedTreeDump) {
    // Every control character, quotes, backslashes, DEL and non-ASCII text.
    std::string awkward;
    // Runs from 0x01 to 0x1f, 31 characters; NUL is not among them.
    for (int c = 1; c < 0x20; ++c) awkward += static_cast<char>(c);
    // The space after \x7f ends the hex escape. A digit or a letter from a to f in its place would
    // be read as part of it.
    awkward += "\"\\/\x7f 分类 😀";
    AppConfig config = golden_record();
    config.projects[0].description = awkward;
    // The same text now sits in an array, next to an empty string, so array elements go through
    // the escaping as well as member values.
    config.editors[1].args = {awkward, ""};
    config.terminals = {{"t", awkward, "custom", "kitty"}};
    config.terminal = {"", ""};
    // dump(2) indents by two spaces and leaves non-ASCII text unescaped, so the streamed text has
    // to do both.
    EXPECT_EQ(write_app_config(config), to_json(config).dump(2));
    EXPECT_EQ(write_app_config(AppConfig{}), to_json(AppConfig{}).dump(2));
}

TEST(ConfigWriter, UnknownMembersAreWrittenBackAfterTheKnownOnes) {
    // Unknown members at every level that keeps them, keys in an order of
    // their own, nested values, and a project whose id comes after its presets.
    const std::string text = R"({
  "note": {"by": "hand", "list": [1, 2.5, null]},
  "projects": [
    {"presets": [{"id": "s1", "name": "Start", "command": "./start.sh", "env": {"A": "1"}}],
     "id": "p1", "title": "P", "path": "/p", "starred": true}
  ],
  "categories": [{"id": "c1", "name": "C", "colour": "red"}],
  "editors": [{"id": "e1", "name": "E", "command": "e", "flags": []}],
  "terminals": [{"id": "t1", "name": "T", "profile": "dark"}],
  "version": 3
})";
    auto config = read_app_config(text);
    ASSERT_TRUE(config.ok()) << config.error();
    const std::string written = write_app_config(config.value());
    // Known members take the writer's order whatever the file had: `note` moves from first to
    // behind `appearance`, and the project's id from behind its presets to the front. Known
    // members the file lacks are filled in, such as a null defaultEditorId and the whole
    // `appearance`, but `pinned` and the templates folder stay out.
    const std::string expected = R"({
  "projects": [
    {
      "id": "p1",
      "title": "P",
      "description": "",
      "path": "/p",
      "url": "",
      "icon": null,
      "iconColor": null,
      "editorId": null,
      "categoryId": null,
      "presets": [
        {
          "id": "s1",
          "name": "Start",
          "command": "./start.sh",
          "env": {
            "A": "1"
          }
        }
      ],
      "defaultPresetId": null,
      "starred": true
    }
  ],
  "categories": [
    {
      "id": "c1",
      "name": "C",
      "colour": "red"
    }
  ],
  "editors": [
    {
      "id": "e1",
      "name": "E",
      "command": "e",
      "args": [],
      "flags": []
    }
  ],
  "defaultEditorId": null,
  "terminals": [
    {
      "id": "t1",
      "name": "T",
      "kind": "",
      "command": "",
      "profile": "dark"
    }
  ],
  "defaultTerminalId": null,
  "terminal": {
    "kind": "system",
    "command": ""
  },
  "appearance": {
    "themeColor": "blue",
    "interfaceFont": "geist",
    "colorMode": "light",
    "language": "zh-CN"
  },
  "note": {
    "by": "hand",
    "list": [
      1,
      2.5,
      null
    ]
  },
  "version": 3
})";
    EXPECT_EQ(written, expected);
    // The written form reads back to the same record, unknown members included.
    auto again = read_app_config(written);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), config.value());
    // The page never sees them.
    const std::string page = write_app_config_for_page(config.value());
    // This is a plain substring search, so the sample's known keys and values must not contain
    // these words either: a project titled "My notes" would fail on `note`.
    for (const char* key : {"note", "starred", "env", "colour", "flags", "profile", "version"}) {
        EXPECT_EQ(page.find(key), std::string::npos) << key;
    }
}

TEST(ConfigWriter, AFileWithoutUnknownMembersIsWrittenBackByteForByte) {
    const std::string text = write_app_config(golden_record());
    auto config = read_app_config(text);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_TRUE(config->unknown.empty());
    EXPECT_EQ(write_app_config(config.value()), text);
    // Every one of the eight keys is written.
    for (const char* key :
         {"\"projects\"", "\"categories\"", "\"editors\"", "\"defaultEditorId\"", "\"terminals\"",
          "\"defaultTerminalId\"", "\"terminal\"", "\"appearance\""}) {
        // The quotes are part of the search; without them `terminal` would already be found inside
        // `terminals`.
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

TEST(ConfigWriter, UnknownMembersNestedTooDeeplyAreRefused) {
    // The brackets balance, so this is well-formed JSON 200 arrays deep and nothing but its depth
    // can get it refused.
    const std::string deep = "{\"x\": " + std::string(200, '[') + std::string(200, ']') + "}";
    auto config = read_app_config(deep);
    ASSERT_FALSE(config.ok());
    // rfind() from position 0 can match only at the start, which makes this a prefix test and
    // leaves the rest of the message open.
    EXPECT_EQ(config.error().rfind("recursion limit exceeded at line 1", 0), 0u) << config.error();
}

TEST(ConfigWriter, CarriedUnknownMembersFollowTheRecordsThatRemain) {
    auto stored = read_app_config(std::string_view(R"({"projects": [
        {"id": "a", "title": "A", "path": "/a", "x": 1,
         "presets": [{"id": "s", "name": "S", "command": "c", "y": 2}]},
        {"id": "b", "title": "B", "path": "/b", "x": 3}], "z": 4})"));
    ASSERT_TRUE(stored.ok()) << stored.error();
    // The page's copy: no unknown members, "b" removed, "a" renamed, "n" added.
    AppConfig page = stored.value();
    // Unknown members are kept beside the records, not in them, so clearing this one member strips
    // the root, the projects and the presets together.
    page.unknown = {};
    page.projects.erase(page.projects.begin() + 1);
    page.projects[0].title = "A2";
    page.projects.push_back(Project{"n", "N", "", "/n", "", {}, {}, {}, {}, {}, {}});
    // Members find their record by id, not by title or position: "a" keeps x and its preset's y
    // despite the new title, "b" has no record left to take its x, and "n" has nothing to receive.
    carry_unknown_members(page, stored->unknown);
    const std::string written = write_app_config(page);
    EXPECT_NE(written.find("\"title\": \"A2\""), std::string::npos);
    EXPECT_NE(written.find("\"x\": 1"), std::string::npos);
    EXPECT_NE(written.find("\"y\": 2"), std::string::npos);
    EXPECT_NE(written.find("\"z\": 4"), std::string::npos);
    EXPECT_EQ(written.find("\"x\": 3"), std::string::npos);
    // The entry itself is gone, not just left unwritten, so a later project with the id "b" would
    // not inherit it.
    EXPECT_EQ(page.unknown.projects.count("b"), 0u);
}

TEST(ConfigWriter, APiecewiseWriteIsTheWrittenTextAndWritesAgainOnlyChangedRecords) {
    auto with_unknown = read_app_config(R"({
      "projects": [{"id": "p1", "title": "P", "path": "/p", "starred": true},
                   {"id": "p2", "title": "Q", "path": "/q",
                    "presets": [{"id": "s", "name": "S", "command": "c", "env": 1}]},
                   {"id": "p3", "title": "R", "path": "/r"}],
      "version": 3})");
    ASSERT_TRUE(with_unknown.ok()) << with_unknown.error();
    AppConfig awkward = golden_record();
    awkward.projects[0].description = std::string("\x01\"\\") + "分类\n";
    struct Case {
        const char* name;
        AppConfig config;
    };
    const std::vector<Case> cases = {{"golden", golden_record()},
                                     {"awkward text", awkward},
                                     {"unknown members", with_unknown.value()},
                                     {"empty", AppConfig{}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AppConfig& config = c.config;
        // More than a check: this write leaves the texts of plain records with config.projects,
        // although config is const. The copy below shares them because it is made afterwards.
        EXPECT_EQ(write_app_config_pieces(config).joined(), write_app_config(config));
        if (config.projects.empty()) continue;
        // A change through a copy: the first record is written afresh, the
        // others' texts are the ones the first write made.
        AppConfig changed = config;
        // Changing the record through the copy must also drop the text remembered for it there, or
        // the next write would still carry the old title.
        changed.projects[0].title = "changed \"title\"";
        EXPECT_EQ(write_app_config_pieces(changed).joined(), write_app_config(changed));
        EXPECT_NE(config.projects[0].title, changed.projects[0].title);
        for (std::size_t i = 1; i < changed.projects.size(); ++i) {
            // Pointers are compared, not characters: the text must be the same object, not an
            // equal one written again. For a record with unknown members both sides are null,
            // which passes too.
            EXPECT_EQ(changed.projects.written_text(i), config.projects.written_text(i));
        }
        // With unknown members in the first record neither side has a text, and two nulls would
        // fail the inequality.
        if (config.projects.written_text(0)) {
            EXPECT_NE(changed.projects.written_text(0), config.projects.written_text(0));
        }
    }
    // Records with unknown members are written afresh each time, never remembered.
    EXPECT_EQ(with_unknown->projects.written_text(0), nullptr);
    EXPECT_EQ(with_unknown->projects.written_text(1), nullptr);
    // The write went through the copy in `cases`, not through with_unknown. Its text shows up here
    // because copies share a record together with what is remembered for it.
    EXPECT_NE(with_unknown->projects.written_text(2), nullptr);
}

TEST(RecordList, ACopySharesItsRecordsUntilOneIsChanged) {
    RecordList<Project> list;
    list.emplace_back().id = "a";
    list.emplace_back().id = "b";
    list[0].title = "A";
    list[1].title = "B";
    // Comes after the title is set, since a change drops the remembered text. "{a}" is just a
    // marker, and the view may point at it because a literal outlives the test.
    list.remember_written_text(0, std::make_shared<const std::string_view>("{a}"));
    RecordList<Project> copy = list;
    // same_record() asks whether both lists hold the very same record; == below compares the
    // contents.
    EXPECT_TRUE(copy.same_record(0, list, 0));
    EXPECT_TRUE(copy == list);

    // Splits off this one record for the copy. Record 0 stays shared, and its remembered text with
    // it.
    copy[1].title = "B2";
    EXPECT_EQ(list[1].title, "B");
    EXPECT_FALSE(copy.same_record(1, list, 1));
    EXPECT_TRUE(copy.same_record(0, list, 0));
    EXPECT_FALSE(copy == list);

    // The remembered text goes with a change, in the list that made it only.
    EXPECT_EQ(*copy.written_text(0), "{a}");
    copy.edit(0).title = "A2";
    EXPECT_EQ(copy.written_text(0), nullptr);
    EXPECT_EQ(*list.written_text(0), "{a}");
    // A record the list alone holds is changed in place and forgets its text.
    list.remember_written_text(1, std::make_shared<const std::string_view>("{b}"));
    // Emptying the copy leaves `list` as the sole holder. The edit below then needs no fresh
    // record, so the text goes only if the change itself drops it.
    copy = RecordList<Project>{};
    list.edit(1).title = "B3";
    EXPECT_EQ(list.written_text(1), nullptr);
    EXPECT_EQ(list[1].title, "B3");
}

// A catalogue of `count` plain projects, "p0", "p1", ...
AppConfig numbered_catalogue(std::size_t count) {
    AppConfig config = golden_record();
    // Only the projects go; the golden categories, editors and settings stay, so there is real
    // text around the list when it is written.
    config.projects.clear();
    for (std::size_t i = 0; i < count; ++i) {
        Project p;
        p.id = "p" + std::to_string(i);
        p.title = "Project " + std::to_string(i);
        p.path = "/srv/p" + std::to_string(i);
        config.projects.push_back(std::move(p));
    }
    return config;
}

// Ids stand in for whole records in the comparisons: numbered_catalogue() gives each project a
// different one, so a lost, doubled or misplaced record shows.
std::vector<std::string> ids_of(const RecordList<Project>& list) {
    std::vector<std::string> ids;
    for (const auto& p : list) ids.push_back(p.id);
    return ids;
}

TEST(RecordList, ChangesAcrossItsRunsMatchAVectorAndLeaveEarlierCopiesAlone) {
    // Records sit in runs of 64: each change is tried at, across and beside
    // the runs' edges, on a list that a copy taken just before shares.
    const Project extra{"new", "New", "", "/new", "", {}, {}, {}, {}, {}, {}};
    struct Case {
        const char* name;
        std::size_t size;
        // Makes the same change to the list and to a plain vector of ids that serves as the model.
        // The lambdas must capture nothing to convert to this function pointer, hence the extra
        // project as a parameter.
        void (*change)(RecordList<Project>&, std::vector<std::string>&, const Project&);
    };
    // Sizes lie around multiples of 64: 128 is two full runs, 129 two and a single record, 65 one
    // and a single record, 70 one and six.
    const std::vector<Case> cases = {
        {"push onto a full run", 128,
         [](auto& l, auto& v, const Project& x) { l.push_back(x), v.push_back(x.id); }},
        {"push onto a part run", 70,
         [](auto& l, auto& v, const Project& x) { l.push_back(x), v.push_back(x.id); }},
        {"insert at the front", 130,
         [](auto& l, auto& v, const Project& x) {
             l.insert(l.begin(), x), v.insert(v.begin(), x.id);
         }},
        {"insert at a run's edge", 130,
         [](auto& l, auto& v, const Project& x) {
             // Index 64 is the first record of the second run, so the new one belongs exactly
             // between two runs.
             l.insert(l.begin() + 64, x), v.insert(v.begin() + 64, x.id);
         }},
        {"insert at the end", 64,
         [](auto& l, auto& v, const Project& x) { l.insert(l.end(), x), v.push_back(x.id); }},
        {"erase across a run's edge", 200,
         [](auto& l, auto& v, const Project&) {
             // Removes indices 60 to 69: four records from the end of the first run and six from
             // the start of the second.
             l.erase(l.begin() + 60, l.begin() + 70), v.erase(v.begin() + 60, v.begin() + 70);
         }},
        {"erase the last of a run", 65,
         [](auto& l, auto& v, const Project&) { l.erase(l.begin() + 64), v.pop_back(); }},
        {"erase the first", 3,
         [](auto& l, auto& v, const Project&) { l.erase(l.begin()), v.erase(v.begin()); }},
        {"pop a run's only record", 129,
         [](auto& l, auto& v, const Project&) { l.pop_back(), v.pop_back(); }},
        {"pop to nothing", 2,
         [](auto& l, auto& v, const Project&) { l.pop_back(), l.pop_back(), v.clear(); }},
        {"resize down and up", 150,
         [](auto& l, auto& v, const Project& x) {
             // 63 is one short of a full run. Growing to 66 adds three copies: the first fills
             // index 63, the other two open the next run.
             l.resize(63), v.resize(63), l.resize(66, x), v.resize(66, x.id);
         }},
        {"replace in a later run", 140,
         [](auto& l, auto& v, const Project& x) { l.replace(129, x), v[129] = x.id; }},
        {"edit in the first run", 140,
         [](auto& l, auto& v, const Project&) { l[5].id = "edited", v[5] = "edited"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList<Project> list = numbered_catalogue(c.size).projects;
        std::vector<std::string> expected = ids_of(list);
        // Taken before the change so that it shares its runs with `list`; a change made in place
        // to a shared run would show up in `before`.
        const RecordList<Project> before = list;
        const std::vector<std::string> before_ids = expected;
        c.change(list, expected, extra);
        EXPECT_EQ(ids_of(list), expected);
        // Fatal on a mismatch, because the loop below indexes `expected` by the list's size.
        ASSERT_EQ(list.size(), expected.size());
        // ids_of() walks the iterators, while this goes through operator[], so both ways to a
        // record are checked against the model.
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, expected[i]);
        EXPECT_EQ(ids_of(before), before_ids);
        EXPECT_EQ(std::as_const(list).end() - std::as_const(list).begin(),
                  static_cast<std::ptrdiff_t>(expected.size()));
    }
}

TEST(ConfigWriter, AWriteAfterAChangeJoinsWhatItLeftAloneIntoFewPieces) {
    // A large catalogue written once, then changed through copies as the
    // agent tools change it: every write is the written text, and the runs
    // a change left alone go out as one piece with their neighbours.
    struct Case {
        const char* name;
        void (*change)(AppConfig&);
        std::size_t most_pieces;
    };
    // Record 700 lies in the eleventh of sixteen runs (640 to 703), with runs on both sides. A
    // deletion needs no new record text, so its bound is lower: start, what stays before,
    // separator, what stays after and end make 5, and with nothing before the gap 3.
    const std::vector<Case> cases = {
        // The frame's start, the runs before, a separator, the changed run,
        // a separator, the runs after, the frame's end.
        {"a record in the middle", [](AppConfig& c) { c.projects[700].title = "changed"; }, 7},
        {"a record appended",
         [](AppConfig& c) {
             // 1000 is 15 runs of 64 and 40 records more, so the new one joins the last,
             // part-filled run. Nothing follows that run, which saves the second separator and the
             // piece after it: 5, not 7.
             Project p;
             p.id = "appended";
             p.path = "/appended";
             c.projects.push_back(p);
         },
         5},
        {"the first record deleted", [](AppConfig& c) { c.projects.erase(c.projects.begin()); }, 3},
        {"a record deleted in the middle",
         [](AppConfig& c) { c.projects.erase(c.projects.begin() + 500); }, 5},
        {"nothing", [](AppConfig&) {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig written = numbered_catalogue(1000);
        // This first write has to precede the copy: without remembered texts to join, the bounds
        // on the number of pieces could not be expected to hold.
        ASSERT_EQ(write_app_config_pieces(written).joined(), write_app_config(written));
        AppConfig changed = written;
        c.change(changed);
        const ConfigPieces pieces = write_app_config_pieces(changed);
        EXPECT_EQ(pieces.joined(), write_app_config(changed));
        // size() is the length of the whole text in bytes; the number of pieces is views().size().
        EXPECT_EQ(pieces.size(), write_app_config(changed).size());
        EXPECT_LE(pieces.views().size(), c.most_pieces);
        // And the change after that builds on what this one wrote.
        AppConfig next = changed;
        next.projects[3].description = "next";
        EXPECT_EQ(write_app_config_pieces(next).joined(), write_app_config(next));
    }
}

TEST(JsonText, EscapesEveryAwkwardByteAtEveryOffsetLikeTheTreeDump) {
    // Plain text is skipped eight bytes at a time: put each byte that needs
    // an escape at each place in and around such a block.
    for (const char awkward : {'\x01', '\x1f', '"', '\\', '\n', '\t'}) {
        // The text starts with twenty one-byte letters, so offsets 0 to 20 cover two whole blocks,
        // part of a third, and the place right before the first multi-byte character.
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string text = "abcdefghijklmnopqrst分类";
            text.insert(at, 1, awkward);
            // The outer braces make an object because their elements are all pairs led by a
            // string. {text, 1} holds no such pairs and becomes an array.
            const json tree = {{"k", text}, {"list", {text, 1}}};
            std::string plain;
            JsonWriter w(plain, false);
            w.string(text);
            // The byte is printed as a number, since a raw control character would be unreadable
            // in a failure message.
            EXPECT_EQ(plain, json(text).dump()) << int(awkward) << " at " << at;
            // The same text inside a string, as an answer's "text" holds it.
            std::string inside;
            JsonWriter nested(inside, true, JsonWriter::InsideString{});
            nested.begin_object();
            // `k` before `list` is also the order of the tree, which sorts its keys, so the two
            // texts can match.
            nested.key("k");
            nested.string(text);
            nested.key("list");
            nested.begin_array();
            nested.string(text);
            nested.integer(1);
            nested.end_array();
            nested.end_object();
            // Two dumps escape twice: the inner one makes the document, the outer one turns it
            // into a string. A quote in the text becomes \" and then \\\", and a line break of the
            // layout becomes \n. The writer leaves out the enclosing quotes, so they are added
            // here.
            EXPECT_EQ("\"" + inside + "\"", json(tree.dump(2)).dump())
                << int(awkward) << " at " << at;
        }
    }
}

}  // namespace
}  // namespace orvik

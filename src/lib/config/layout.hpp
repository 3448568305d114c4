#pragma once

// The record layout of the configuration, declared once: for every record,
// its keys in written order, whether each is required, and where its value
// lives in the typed record. The strict reader (reader.cpp) checks and
// stores by it; the streamed writer and the JSON tree (writer.cpp) write by
// it, so a field added here is read, written and shown alike.

#include <cstddef>
#include <vector>

namespace orvik::layout {

// OptionalString is written as null when absent; the two kinds added later,
// Flag (a boolean) and SetString, are written only when true or set, so that
// files that never used them stay byte for byte as they were.
enum class Kind { String, OptionalString, List, Record, Flag, SetString };

// Which record's unknown members a record shape keeps, and where.
enum class Keeps {
    Nothing,
    Root,
    Project,
    Preset,
    Category,
    Editor,
    Terminal,
    TerminalSettings,
    Appearance
};

struct Field;

struct Shape {
    Kind kind;
    const char* record_name = nullptr;           // for records, as in "struct Project"
    const Shape* element = nullptr;              // for lists
    const std::vector<Field>* fields = nullptr;  // for records
    // Puts a present value back to its starting point (an empty list, a
    // record whose missing keys hold their defaults).
    void (*reset)(void* target) = nullptr;
    // Lists: adds an element and returns where it lives.
    void* (*append)(void* list) = nullptr;
    Keeps keeps = Keeps::Nothing;
    // Lists: how many elements there are, and where the one at an index lives.
    std::size_t (*count)(const void* list) = nullptr;
    const void* (*at)(const void* list, std::size_t index) = nullptr;
};

struct Field {
    const char* key;
    const Shape* shape;
    bool required;
    void* (*locate)(void* record);
    const void* (*locate_const)(const void* record);
};

// AppConfig, the whole document.
extern const Shape kAppConfig;
extern const Shape kProject;
extern const Shape kTerminalConfig;

}  // namespace orvik::layout

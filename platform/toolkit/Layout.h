#pragma once
// A window's design as data: every control's kind, name, parent, bounds,
// caption and flags, and the tab order. Both toolkit backends build a form
// from the same table, so the window cannot differ between them.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pcpos::toolkit {

enum class ControlKind : std::uint8_t { GroupBox, Label, Edit, Memo, Button, RadioButton, ComboBox, Image };

// Flags of a control row; each applies to the kinds named.
enum ControlFlag : std::uint32_t {
    kHidden = 1u << 0,      // any: created but not shown
    kReadOnly = 1u << 1,    // Edit, Memo
    kWordWrap = 1u << 2,    // Label: wraps at its width when one line does not fit
    kChecked = 1u << 3,     // RadioButton
    kAlignRight = 1u << 4,  // Memo: lines aligned to the right edge
    kStretch = 1u << 5,     // Image: the picture fills the control's bounds
};

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct ControlSpec {
    ControlKind kind;
    const char16_t* name;
    const char16_t* parent;   // nullptr: the form itself
    Bounds bounds;            // relative to the parent's client area
    const char16_t* caption;  // text, caption or title; nullptr for none
    std::uint32_t flags;
    int tabOrder;                                 // position in the window's tab chain; -1: none
    std::span<const char16_t* const> items = {};  // ComboBox: its list
};

struct FontSpec {
    const char16_t* face;
    int points;
    std::uint8_t charset;  // the platform's character set number (178: Arabic)
};

struct FormSpec {
    const char16_t* name;
    int clientWidth;
    int clientHeight;
    FontSpec font;
    std::span<const ControlSpec> controls;  // parents before their children
};

}  // namespace pcpos::toolkit

#pragma once
// Texts between the console (UTF-16 strings) and Qt (QString, also UTF-16).
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include "rtl/Text.h"

namespace pcpos::toolkit {

inline QString ToQ(const rtl::String& s) { return QString::fromStdU16String(s); }
inline rtl::String FromQ(const QString& s) { return s.toStdU16String(); }

// Memos speak in CR LF line breaks, as the console's texts do: each CR LF is
// a paragraph of the memo's document, and every other character reads back
// as itself (no-break spaces included). The characters that the document
// would turn into a break of its own (a CR or LF outside a CR LF pair, the
// Unicode line and paragraph separators, the document's frame marks) are
// stored as a visible stand-in that remembers what it stands for, so a text
// never splits a line it did not break and MemoText gives back exactly what
// was put in.
rtl::String MemoText(const QPlainTextEdit* memo);
// Replaces the memo's whole text and shows it from its start.
void SetMemoText(QPlainTextEdit* memo, const rtl::String& text);
// Adds a text at the memo's end as one edit, in time proportional to the text
// added; what the memo already holds, and its caret, stay as they are. The
// edit is not recorded for undo (as setting a memo's text never was): a long
// listing would otherwise keep a second copy of itself in the undo stack.
void AppendMemoText(QPlainTextEdit* memo, const rtl::String& crlfText);

}  // namespace pcpos::toolkit

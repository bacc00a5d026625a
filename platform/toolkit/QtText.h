#pragma once
// Texts between the console (UTF-16 strings) and Qt (QString, also UTF-16).
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include "rtl/Text.h"

namespace toolkit {

inline QString ToQ(const rtl::String& s) { return QString::fromStdU16String(s); }
inline rtl::String FromQ(const QString& s) { return s.toStdU16String(); }

// Memos speak in CR LF line breaks, as the console's texts do; Qt keeps
// plain LF inside the document.
rtl::String MemoText(const QPlainTextEdit* memo);
void SetMemoText(QPlainTextEdit* memo, const rtl::String& text);
// The same conversions for a caller that builds a large text itself.
QString ToDocumentText(const rtl::String& crlfText);
rtl::String FromDocumentText(const QString& documentText);

}  // namespace toolkit

/*
 * Converts between CR LF strings and the LF text of Qt documents; the memo functions pass whole
 * texts through these conversions.
 */
#include "QtText.h"

namespace toolkit {

QString ToDocumentText(const rtl::String& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // A CR LF pair and a lone CR both become one LF, so a lone CR comes back as CR LF.
        if (c == u'\r') {
            out.append(QChar(u'\n'));
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

rtl::String FromDocumentText(const QString& q) {
    rtl::String out;
    // Each LF grows to two units, hence the added count; paragraph separators are not included.
    out.reserve(static_cast<std::size_t>(q.size()) + static_cast<std::size_t>(q.count(QChar(u'\n'))));
    for (QChar c : q) {
        // The document stores its own paragraph separator for line breaks.
        if (c == QChar(u'\n') || c == QChar::ParagraphSeparator) {
            out += u"\r\n";
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

rtl::String MemoText(const QPlainTextEdit* memo) { return FromDocumentText(memo->toPlainText()); }

void SetMemoText(QPlainTextEdit* memo, const rtl::String& text) { memo->setPlainText(ToDocumentText(text)); }

}  // namespace toolkit

#include "QtText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pcpos::toolkit {

namespace {

// The character format property that marks a stand-in; its value is the
// code unit the stand-in replaces.
constexpr int kStandsFor = QTextFormat::UserProperty + 0x50;

// What the document shows for a character it cannot hold inside a line, or
// 0 for an ordinary character. A CR or LF here is one outside a CR LF pair.
char16_t StandIn(char16_t c) noexcept {
    switch (c) {
        case u'\r':
            return u'\u240D';  // SYMBOL FOR CARRIAGE RETURN
        case u'\n':
            return u'\u240A';  // SYMBOL FOR LINE FEED
        case u'\u2028':
            return u'\u2424';  // SYMBOL FOR NEWLINE
        case u'\u2029':
            return u'\u00B6';  // PILCROW SIGN
        case u'\uFDD0':
        case u'\uFDD1':
            return u'\uFFFD';  // the document's own frame marks
        default:
            return 0;
    }
}

}  // namespace

rtl::String MemoText(const QPlainTextEdit* memo) {
    const QTextDocument* doc = memo->document();
    rtl::String out;
    out.reserve(static_cast<std::size_t>(doc->characterCount()) + static_cast<std::size_t>(doc->blockCount()));
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin()) out += u"\r\n";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            const QVariant original = fragment.charFormat().property(kStandsFor);
            if (!original.isValid()) {
                out.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
                continue;
            }
            // Text typed right after a stand-in takes on its format, so only
            // the stand-in character itself is read as what it replaced.
            const auto replaced = static_cast<char16_t>(original.toUInt());
            for (QChar c : text) out.push_back(c.unicode() == StandIn(replaced) ? replaced : c.unicode());
        }
    }
    return out;
}

void AppendMemoText(QPlainTextEdit* memo, const rtl::String& s) {
    if (s.empty()) return;
    QTextDocument* doc = memo->document();
    const QTextCursor caret = memo->textCursor();
    const int caretAnchor = caret.anchor(), caretPosition = caret.position();

    // Recording the insertion for undo would double the memory a long
    // listing takes; switching undo off also forgets the earlier steps, as
    // replacing the memo's text always did.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    const QTextCharFormat plain;
    QString run;
    run.reserve(static_cast<qsizetype>(s.size()));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            run.append(QChar(u'\n'));
            ++i;
        } else if (const char16_t standIn = StandIn(c)) {
            if (!run.isEmpty()) end.insertText(run, plain);
            run.clear();
            QTextCharFormat marked;
            marked.setProperty(kStandsFor, static_cast<unsigned>(c));
            end.insertText(QString(QChar(standIn)), marked);
        } else {
            run.append(QChar(c));
        }
    }
    if (!run.isEmpty()) end.insertText(run, plain);
    end.endEditBlock();
    doc->setUndoRedoEnabled(undo);

    // A caret at the old end would have moved along with the insertion.
    if (memo->textCursor().anchor() != caretAnchor || memo->textCursor().position() != caretPosition) {
        QTextCursor back(doc);
        back.setPosition(caretAnchor);
        back.setPosition(caretPosition, QTextCursor::KeepAnchor);
        memo->setTextCursor(back);
    }
}

void SetMemoText(QPlainTextEdit* memo, const rtl::String& text) {
    memo->clear();
    AppendMemoText(memo, text);
    memo->moveCursor(QTextCursor::Start);
}

}  // namespace pcpos::toolkit

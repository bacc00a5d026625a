// The form and control classes as the console uses them, on whichever
// toolkit this build has: a small window from a table, its controls found by
// name and kind, texts that read back as put in, clicks that run their
// handler under the guard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/Controls.h"

namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace {

using toolkit::ControlKind;
namespace flag = toolkit;

// Builds one small form from a constant table and drives it through the toolkit's own classes. The
// fixture creates the application first, routes errors into a list instead of a dialog, then
// creates the form, so a test starts with fresh controls and looks them up by name and type. Tests
// change a control and read the result back from it; the click test also reads the captured
// errors. Rows and tests are tied together by the row names and flags, so a changed row changes
// what the tests must expect.
constexpr const char16_t* kChoices[] = {u"one", u"two", u"three"};
// The third column names the parent row, and null puts the control on the form itself. First and
// Second share that null parent, which the radio button test depends on. First starts checked and
// only Second is hidden.
constexpr toolkit::ControlSpec kControls[] = {
    {ControlKind::GroupBox, u"Group", nullptr, {4, 4, 300, 200}, u"Group", 0, -1},
    {ControlKind::Label, u"Caption", u"Group", {8, 16, 60, 13}, u"&Amount <b>", 0, -1},
    {ControlKind::Edit, u"Edit", u"Group", {8, 32, 120, 21}, u"start", 0, 0},
    {ControlKind::Edit, u"Locked", u"Group", {8, 56, 120, 21}, nullptr, flag::kReadOnly, 1},
    {ControlKind::Memo, u"Memo", u"Group", {8, 80, 200, 60}, nullptr, flag::kAlignRight, 2},
    {ControlKind::Button, u"Go", u"Group", {8, 150, 80, 25}, u"Go", 0, 3},
    {ControlKind::RadioButton, u"First", nullptr, {320, 8, 60, 17}, u"First", flag::kChecked, 4},
    {ControlKind::RadioButton, u"Second", nullptr, {320, 28, 60, 17}, u"Second", flag::kHidden, 5},
    {ControlKind::ComboBox, u"Choice", nullptr, {320, 50, 100, 21}, nullptr, 0, 6, kChoices},
    {ControlKind::Image, u"Picture", nullptr, {320, 80, 40, 20}, nullptr, flag::kStretch, -1},
};
constexpr toolkit::FormSpec kLayout{u"Probe", 440, 220, {u"Tahoma", 8, 178}, kControls};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application comes before the form, and TearDown undoes them in the opposite order.
        app_ = std::make_unique<toolkit::TApplication>(argc_, argv_);
        app_->SetTitle(u"Probe title");
        // Caption and text are joined with a bar so that one comparison checks both.
        app_->SetErrorPresenter([this](const rtl::String& caption, const rtl::String& text) {
            boxes_.push_back(rtl::ToUtf8(caption) + " | " + rtl::ToUtf8(text));
        });
        form_ = std::make_unique<toolkit::TForm>(kLayout);
    }
    void TearDown() override {
        form_.reset();
        app_.reset();
    }

    // A Qt application refers to argc and argv for as long as it lives, so they are members
    // declared ahead of app_ rather than locals of SetUp.
    int argc_ = 1;
    char arg0_[16] = "toolkit_tests";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<toolkit::TApplication> app_;
    std::unique_ptr<toolkit::TForm> form_;
    std::vector<std::string> boxes_;
};

TEST_F(FormTest, EveryRowBecomesAControlOfItsKindWithItsDesign) {
    toolkit::TForm& f = *form_;
    ASSERT_EQ(f.Controls().size(), std::size(kControls));
    for (const auto& control : f.Controls()) {
        // Comparing addresses shows that the lookup returns the very control in the list, which
        // also needs each name and kind pair to be unique in the table.
        EXPECT_EQ(&f.FindControl(control->Spec().name, control->Kind()), control.get());
        // The form has not been shown at this point, so Visible() must report the control's own
        // setting and not whether it can be seen on screen.
        EXPECT_EQ(control->Visible(), (control->Spec().flags & flag::kHidden) == 0) << rtl::ToUtf8(control->Name());
        // Labels may grow to fit their caption; everything else keeps its bounds.
        if (control->Kind() != ControlKind::Label) {
            EXPECT_EQ(control->BoundsRect(), control->Spec().bounds) << rtl::ToUtf8(control->Name());
        }
    }
    EXPECT_EQ(f.Find<toolkit::TGroupBox>(u"Group").Caption(), u"Group");
    // The ampersand and the angle brackets must come back as plain characters, neither taken as a
    // mnemonic nor as markup.
    EXPECT_EQ(f.Find<toolkit::TLabel>(u"Caption").Caption(), u"&Amount <b>");
    EXPECT_EQ(f.Find<toolkit::TEdit>(u"Edit").Text(), u"start");
    EXPECT_FALSE(f.Find<toolkit::TEdit>(u"Edit").ReadOnly());
    EXPECT_TRUE(f.Find<toolkit::TEdit>(u"Locked").ReadOnly());
    EXPECT_EQ(f.Find<toolkit::TButton>(u"Go").Caption(), u"Go");
    EXPECT_TRUE(f.Find<toolkit::TRadioButton>(u"First").Checked());
    EXPECT_FALSE(f.Find<toolkit::TRadioButton>(u"Second").Checked());
    EXPECT_FALSE(f.Visible());
}

TEST_F(FormTest, FindingAMissingControlOrTheWrongKindThrows) {
    EXPECT_THROW(form_->Find<toolkit::TEdit>(u"Nothing"), rtl::Exception);
    // Edit exists, but as a TEdit; the lookup must throw rather than hand back a reference of the
    // wrong type.
    EXPECT_THROW(form_->Find<toolkit::TMemo>(u"Edit"), rtl::Exception);
    EXPECT_THROW(form_->Find<toolkit::TEdit>(u"edit"), rtl::Exception) << "names are exact";
}

TEST_F(FormTest, TextsReadBackExactlyAsPutIn) {
    auto& edit = form_->Find<toolkit::TEdit>(u"Edit");
    auto& memo = form_->Find<toolkit::TMemo>(u"Memo");
    const rtl::String texts[] = {
        u"",
        u"plain",
        u"\u0634\u0645\u0627\u0631\u0647 \u06F1\u06F2\u06F3",  // Persian letters and digits
        u"<b>not bold</b> &amp; &Mnemonic",
    };
    // The same two controls take every text in turn, so each one must fully replace the last. The
    // empty text goes first, while the edit still holds "start", to show that it clears.
    for (const rtl::String& text : texts) {
        edit.SetText(text);
        EXPECT_TRUE(edit.Text() == text) << text.size();
        memo.SetText(text);
        EXPECT_TRUE(memo.Text() == text) << text.size();
    }
    // Long texts arrive whole: one 100,000-character word in the edit, and
    // 100,000 characters of log-like lines in the memo (a memo wraps, and
    // Wine's edit control takes minutes to wrap one word that long).
    const rtl::String word(100000, u'7');
    edit.SetText(word);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two strings of 100,000
    // characters.
    EXPECT_TRUE(edit.Text() == word);
    rtl::String listing;
    while (listing.size() < 100000) listing += u"Card No: 603799******1234 \u00BB TransactionNo: 000123\r\n";
    // Each pass adds 51 characters, so the loop ends after 1,961 lines with 100,011 characters.
    memo.SetText(listing);
    EXPECT_TRUE(memo.Text() == listing);
    const rtl::String paragraphs = u"first\r\nsecond \u00A0 line\r\n\r\nlast";
    memo.SetText(paragraphs);
    EXPECT_EQ(memo.Text(), paragraphs);
}

TEST_F(FormTest, MemoAppendKeepsWhatItHeld) {
    auto& memo = form_->Find<toolkit::TMemo>(u"Memo");
    memo.SetText(u"held\r\n");
    // Append adds no line break of its own; the breaks in the expected text are those passed in.
    memo.Append(u"one\r\n");
    memo.Append(u"two\r\n=====\r\n");
    memo.ShowStart();
    EXPECT_EQ(memo.Text(), u"held\r\none\r\ntwo\r\n=====\r\n");
    memo.SetText(u"");
    memo.Append(u"only");
    EXPECT_EQ(memo.Text(), u"only");
}

TEST_F(FormTest, ComboListsItsItemsAndStartsWithNoChoice) {
    auto& combo = form_->Find<toolkit::TComboBox>(u"Choice");
    EXPECT_EQ(combo.ItemCount(), 3);
    EXPECT_EQ(combo.Item(2), u"three");
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), u"");
    combo.AddItem(u"COM4");
    // The table's three choices hold indexes 0 to 2, so the added item is at 3.
    combo.SetItemIndex(3);
    EXPECT_EQ(combo.ItemIndex(), 3);
    EXPECT_EQ(combo.Text(), u"COM4");
    combo.Clear();
    EXPECT_EQ(combo.ItemCount(), 0);
    EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST_F(FormTest, RadioButtonsInOneParentExcludeEachOther) {
    auto& first = form_->Find<toolkit::TRadioButton>(u"First");
    auto& second = form_->Find<toolkit::TRadioButton>(u"Second");
    // First is checked by its flag at the start, and Second can be checked although it is hidden.
    second.SetChecked(true);
    EXPECT_TRUE(second.Checked());
    first.SetChecked(true);
    EXPECT_TRUE(first.Checked());
    EXPECT_FALSE(second.Checked());
}

TEST_F(FormTest, ClickRunsTheHandlerUnderTheGuard) {
    auto& go = form_->Find<toolkit::TButton>(u"Go");
    go.Click();  // no handler yet: nothing happens
    int clicks = 0;
    go.SetOnClick([&] {
        ++clicks;
        // The count rises before the throw, so the refused click is still counted.
        if (clicks == 2) throw rtl::Exception(u"Second click refused");
    });
    go.Click();
    go.Click();
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(boxes_.size(), 1u);
    // The full stop is added on the way to the box. A single entry also shows that the first click
    // raised none.
    EXPECT_EQ(boxes_[0], "Probe title | Second click refused.");

    go.SetEnabled(false);
    go.Click();
    EXPECT_EQ(clicks, 2) << "a disabled button does not click";
    go.SetEnabled(true);
    // A handler that replaces itself finishes with the copy it started as.
    go.SetOnClick([&] {
        ++clicks;
        // The inner lambda refers to the test's own clicks, not to the handler it replaces, so it
        // stays valid once that handler is gone.
        go.SetOnClick([&] { clicks += 100; });
    });
    go.Click();
    go.Click();
    // From 2, the first click adds 1 and installs the new handler, and the second adds 100.
    EXPECT_EQ(clicks, 103);
}

TEST_F(FormTest, ShowMakesTheFormVisibleWithItsCaption) {
    form_->SetCaption(u"\u062A\u0633\u062A - Probe");
    EXPECT_EQ(form_->Caption(), u"\u062A\u0633\u062A - Probe");
    form_->Show();
    app_->ProcessMessages();
    EXPECT_TRUE(form_->Visible());
    form_->Close();
    app_->ProcessMessages();
    EXPECT_FALSE(form_->Visible());
}

}  // namespace

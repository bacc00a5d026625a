// Start-up: what FormCreate does with a working component, with one that
// cannot be activated, and with one that fails part-way.
#include "ConsoleFixture.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace console_test {
namespace {

// Keeps the combo's order and converts to UTF-8, so that a failed comparison prints readable text.
std::vector<std::string> Items(const toolkit::TComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->ItemCount(); ++i) items.push_back(U8(combo->Item(i)));
    return items;
}

TEST_F(ConsoleTest, FormCreateReadsVersionThenResetsThenFillsPorts) {
    TForm1& f = Form();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    EXPECT_EQ(U8(f.txtVersion->Text()), "7.3.1.0");
    // Version, reset and port list all go through one instance; a second factory call would mean
    // that the first was not kept.
    EXPECT_EQ(component_->FactoryCalls(), 1);
    const int version = Journal().Find("get_PcPosDllVersion");
    const int reset = Journal().Find("NewPcPos");
    const int ports = Journal().Find("GetSerialPort");
    // Only the first position needs this check. An absent call has a negative position, so the two
    // comparisons below also fail when the reset or the port query is missing.
    ASSERT_GE(version, 0) << Journal().Joined();
    EXPECT_LT(version, reset);
    EXPECT_LT(reset, ports);
    EXPECT_EQ(Journal().Count("Advise"), 1) << "the first use subscribes to the events";
    EXPECT_EQ(Items(f.cmbPorts), (std::vector<std::string>{"COM1", "COM2"}));
    EXPECT_EQ(f.cmbPorts->ItemIndex(), -1);
    EXPECT_TRUE(f.cmbPorts->Text().empty());
    EXPECT_EQ(U8(SerialPortText), "COM1, COM2");
    ASSERT_TRUE(SerialPortList);
}

struct PortListCase {
    const char* name;
    rtl::String text;
    std::vector<std::string> items;
};

// Must stay in the namespace of PortListCase, where GoogleTest looks it up to print a failing case
// by name.
void PrintTo(const PortListCase& c, std::ostream* os) { *os << c.name; }

class PortListTest : public ConsoleTest, public ::testing::WithParamInterface<PortListCase> {};

TEST_P(PortListTest, PortListFillsTheComboTrimmedAndUnselected) {
    // Must be set before Form(), because creating the form already queries the ports.
    portList_ = GetParam().text;
    TForm1& f = Form();
    EXPECT_EQ(Items(f.cmbPorts), GetParam().items);
    EXPECT_EQ(f.cmbPorts->ItemIndex(), -1);
}

// Commas and unquoted blanks both separate items. Quotes keep inner blanks together, but the item
// is trimmed afterwards, so "  USB Serial 1  " becomes USB Serial 1. Two quotes inside a quoted
// item stand for one. A trailing comma adds an empty last item, while an empty text gives no items
// at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortListTest,
    ::testing::Values(PortListCase{"CommaAndBlank", u"COM1, COM2", {"COM1", "COM2"}},
                      PortListCase{"QuotedWithBlanks", u"\"  USB Serial 1  \",COM3", {"USB Serial 1", "COM3"}},
                      PortListCase{"Empty", u"", {}},
                      PortListCase{"TrailingComma", u"COM1,COM2,", {"COM1", "COM2", ""}},
                      PortListCase{"BlankSeparates", u"COM1 COM1", {"COM1", "COM1"}},
                      PortListCase{"DoubledQuotes", u"\"say \"\"hi\"\"\"", {"say \"hi\""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ActivationFailureShowsTheBoxAndTheWindowStillOpens) {
    component_->FailActivation(ole::REGDB_E_CLASSNOTREG);
    TForm1& f = Form();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], pcpos_test::ExpectedStatusText(0x80040154u, "Class not registered") +
                             ", ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}.");
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    EXPECT_TRUE(f.txtVersion->Text().empty());
    EXPECT_EQ(f.cmbPorts->ItemCount(), 0);
    EXPECT_FALSE(SerialPortList);
    EXPECT_EQ(Journal().Count("NewPcPos"), 0);
    f.Show();
    EXPECT_TRUE(f.Visible());

    // Every later use tries to activate again; once the component is there it works.
    f.Btn_Sale->Click();
    // One call came from creating the form and one from this click, so a failed activation is not
    // remembered as final.
    EXPECT_EQ(component_->FactoryCalls(), 2);
    ASSERT_EQ(boxes_.size(), 2u);
    // S_OK lifts the scripted failure. The next click activates, pushes the settings and starts
    // the sale, and the number of boxes stays at two.
    component_->FailActivation(ole::S_OK);
    f.Btn_Sale->Click();
    EXPECT_EQ(component_->FactoryCalls(), 3);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");
}

TEST_F(ConsoleTest, UnknownStatusOfActivationIsShownInHex) {
    component_->FailActivation(ole::MakeStatus(0x80041234u));
    Form();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "OLE error 80041234, ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}.");
}

TEST_F(ConsoleTest, FailureAfterActivationSkipsTheLaterSteps) {
    // The component is created inside Form(), so its failure has to be prepared in this hook,
    // which runs on the new instance before the form uses it.
    component_->OnCreate([](pcpos::fakes::FakePcPos& fake) {
        fake.SetText("PcPosDllVersion", u"7.3.1.0");
        fake.Fail("NewPcPos", ole::E_FAIL, u"Terminal settings cannot be reset.\r\n");
    });
    TForm1& f = Form();
    ASSERT_EQ(boxes_.size(), 1u);
    // The scripted text ends in CR LF, which the box must not show.
    EXPECT_EQ(boxes_[0], "Terminal settings cannot be reset.");
    EXPECT_EQ(U8(f.txtVersion->Text()), "7.3.1.0");
    EXPECT_EQ(Journal().Count("GetSerialPort"), 0);
    EXPECT_EQ(f.cmbPorts->ItemCount(), 0);
}

TEST_F(ConsoleTest, ClosingTheWindowLetsGoOfTheComponent) {
    Form();
    // Drops the references held on the test's side. That nothing is destroyed yet shows that the
    // form still keeps the component alive.
    component_->DropInstances();
    EXPECT_EQ(Journal().Count("Destroyed"), 0);
    const long before = ole::LiveObjectCount();
    form_.reset();
    const int unadvise = Journal().Find("Unadvise");
    const int destroyed = Journal().Find("Destroyed");
    ASSERT_GE(unadvise, 0) << Journal().Joined();
    // The event subscription must end while the component still exists. As the first position is
    // known to be valid, this also fails when "Destroyed" is absent.
    EXPECT_LT(unadvise, destroyed);
    EXPECT_LT(ole::LiveObjectCount(), before);
}

}  // namespace
}  // namespace console_test

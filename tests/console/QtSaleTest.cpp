// Long fields that reach the description memo as well as their box: on Qt
// they arrive whole in both. (Wine's edit control wraps a paragraph this long
// only after minutes, so the toolkit-neutral sale tests keep these two
// fields short.)
#include "ConsoleFixture.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace console_test {
namespace {

using pcpos::fakes::FakeTransactionResult;
using pcpos::fakes::TxField;

TEST_F(ConsoleTest, QtLongStatusAndResponseCodeArriveWholeInTheirBoxesAndTheMemo) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    constexpr std::size_t kLong = 100000;
    auto r = FakeTransactionResult::Make();
    r->Set(TxField::ResponseCode, rtl::String(kLong, u'c'))
        .SetStatusCode(-5)
        .Set(TxField::PcPosStatus, rtl::String(kLong, u's'))
        .Set(TxField::OptionalField, u"extra");
    ASSERT_EQ(Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())}), ole::S_OK);
    EXPECT_TRUE(boxes_.empty());
    // Compared as flags, so that a failure does not print 100,000 letters.
    EXPECT_TRUE(f.txtResponseCode->Text() == rtl::String(kLong, u'c'));
    const rtl::String status = u"[ PcPosStatusCode ] \u00BB -5 - [ PcPosStatus ] \u00BB " + rtl::String(kLong, u's');
    EXPECT_EQ(f.txtStatus->Text().size(), status.size());
    EXPECT_TRUE(f.txtStatus->Text() == status);
    const rtl::String desc = u"[ OptionalField ] \u00BB extra - [ PcPosStatus ] \u00BB " + rtl::String(kLong, u's') +
                             u" - [ ResponseCode ] \u00BB " + rtl::String(kLong, u'c');
    EXPECT_TRUE(f.txtDesc->Text() == desc);
}

}  // namespace
}  // namespace console_test

// The main window's design: one row a control, parents before children, in
// the classic toolkit's units (pixels at 96 dots per inch). Both toolkit
// backends build the window from this table and nothing else.
#include "Unit1Layout.h"

namespace toolkit = pcpos::toolkit;

namespace {
using K = toolkit::ControlKind;
using namespace toolkit;  // the flags

constexpr const char16_t* kcmbDevideTypeItems[] = {u"1. Percent_Old", u"2. Amount_Old", u"3. Percent_New",
                                                   u"4. Amount_New"};

// A row holds kind, name, parent's name, left, top, width and height, text, flags, tab position
// and an optional item list. Bounds count from the parent's corner: Btn_Sale at 48,259 inside
// GroupBox1 at 3,3 sits at 51,262 on the form. A parent is named by its text, so renaming a group
// box means changing its children's rows too. Tab positions run 0 to 24 once each across the whole
// form, hidden controls included, and do not follow row order; -1 marks rows without one. Hidden
// rows keep their space, hence the gap between txtPort (ends at 83) and txtAmount (starts at 160).
constexpr ControlSpec kControls[] = {
    {K::GroupBox, u"GroupBox1", nullptr, {3, 3, 201, 418}, u"Request", 0, -1},
    {K::RadioButton, u"rbLan", u"GroupBox1", {8, 16, 57, 17}, u"LAN", kChecked, 4},
    {K::Label, u"lblIP", u"GroupBox1", {8, 40, 10, 13}, u"IP", 0, -1},
    {K::Edit, u"txtIP", u"GroupBox1", {64, 39, 121, 21}, u"192.168.1.10", 0, 0},
    {K::Label, u"lblPort", u"GroupBox1", {8, 65, 20, 13}, u"Port", 0, -1},
    {K::Edit, u"txtPort", u"GroupBox1", {64, 62, 121, 21}, u"8888", 0, 1},
    {K::RadioButton, u"rbSerial", u"GroupBox1", {8, 96, 57, 17}, u"Serial", kHidden, 3},
    {K::Label, u"lblPortName", u"GroupBox1", {8, 120, 50, 13}, u"Port Name", kHidden, -1},
    {K::ComboBox, u"cmbPorts", u"GroupBox1", {64, 118, 121, 21}, nullptr, kHidden, 5},
    {K::Label, u"lblAmount", u"GroupBox1", {8, 164, 37, 13}, u"Amount", 0, -1},
    {K::Edit, u"txtAmount", u"GroupBox1", {64, 160, 121, 21}, u"10000", 0, 6},
    {K::Label, u"Label6", u"GroupBox1", {8, 187, 57, 13}, u"DevideType", kHidden, -1},
    {K::ComboBox, u"cmbDevideType", u"GroupBox1", {64, 183, 121, 21}, nullptr, kHidden, 7, kcmbDevideTypeItems},
    {K::Label, u"lblPortion", u"GroupBox1", {8, 211, 34, 13}, u"Portion", kHidden, -1},
    {K::Edit, u"txtPortion", u"GroupBox1", {64, 208, 121, 21}, u"1:9000,2:1000", kHidden, 8},
    {K::Label, u"lblFormat", u"GroupBox1", {8, 240, 73, 13}, u"Portion format:", kHidden, -1},
    {K::Button, u"Btn_Sale", u"GroupBox1", {48, 259, 110, 35}, u"Sale Transaction", 0, 2},
    {K::Image, u"Image1", u"GroupBox1", {9, 322, 179, 82}, nullptr, kStretch, -1},
    {K::GroupBox, u"GroupBox2", nullptr, {210, 3, 282, 418}, u"Response", 0, -1},
    {K::Label, u"Label1", u"GroupBox2", {190, 24, 55, 13}, u"DLL Version", 0, -1},
    {K::Edit, u"txtVersion", u"GroupBox2", {16, 23, 168, 21}, nullptr, 0, 9},
    {K::Label, u"Label2", u"GroupBox2", {190, 49, 57, 13}, u"شماره مرجع", 0, -1},
    {K::Edit, u"txtRrn", u"GroupBox2", {16, 48, 168, 21}, nullptr, kReadOnly, 12},
    {K::Label, u"Label3", u"GroupBox2", {190, 74, 67, 13}, u"شماره تراکنش", 0, -1},
    {K::Edit, u"txtTransactionNo", u"GroupBox2", {16, 72, 168, 21}, nullptr, kReadOnly, 10},
    {K::Label, u"Label11", u"GroupBox2", {190, 99, 70, 13}, u"شماره سفارش", 0, -1},
    {K::Edit, u"txtOrderId", u"GroupBox2", {16, 97, 168, 21}, nullptr, kReadOnly, 17},
    {K::Label, u"Label12", u"GroupBox2", {190, 124, 65, 13}, u"شماره ترمینال", 0, -1},
    {K::Edit, u"txtTerminalId", u"GroupBox2", {16, 122, 168, 21}, nullptr, kReadOnly, 18},
    {K::Label, u"Label13", u"GroupBox2", {190, 149, 45, 13}, u"کد پذیرنده", 0, -1},
    {K::Edit, u"txtMerchantId", u"GroupBox2", {16, 147, 168, 21}, nullptr, kReadOnly, 19},
    {K::Label, u"Label14", u"GroupBox2", {190, 174, 54, 13}, u"شماره کارت", 0, -1},
    {K::Edit, u"txtCardNo", u"GroupBox2", {16, 172, 168, 21}, nullptr, kReadOnly, 20},
    {K::Label, u"Label15", u"GroupBox2", {190, 199, 47, 13}, u"کد پردازش", 0, -1},
    {K::Edit, u"txtProcessingCode", u"GroupBox2", {16, 197, 168, 21}, nullptr, kReadOnly, 21},
    {K::Label, u"Label4", u"GroupBox2", {190, 225, 57, 13}, u"زمان تراکنش", 0, -1},
    {K::Edit, u"txtTransactionDateTime", u"GroupBox2", {16, 222, 168, 21}, nullptr, kReadOnly, 11},
    {K::Label, u"Label7", u"GroupBox2", {190, 249, 39, 13}, u"کد پاسخ", 0, -1},
    {K::Edit, u"txtResponseCode", u"GroupBox2", {16, 246, 168, 21}, nullptr, kReadOnly, 14},
    {K::Label, u"Label8", u"GroupBox2", {190, 273, 46, 13}, u"متن پاسخ", kWordWrap, -1},
    {K::Edit, u"txtResponseMsg", u"GroupBox2", {16, 270, 168, 21}, nullptr, kReadOnly, 15},
    {K::Label, u"Label10", u"GroupBox2", {190, 298, 71, 13}, u"وضعیت تراکنش", kWordWrap, -1},
    {K::Edit, u"txtStatus", u"GroupBox2", {16, 295, 168, 21}, nullptr, kReadOnly, 16},
    {K::Label, u"Label5", u"GroupBox2", {190, 322, 40, 13}, u"توضیحات", 0, -1},
    {K::Memo, u"txtDesc", u"GroupBox2", {16, 320, 168, 89}, nullptr, 0, 13},
    {K::GroupBox, u"GroupBox3", nullptr, {498, 3, 233, 418}, u"Logs", 0, -1},
    {K::Button, u"btnRequestLogs", u"GroupBox3", {8, 16, 99, 25}, u"Request Logs", 0, 23},
    {K::Label, u"Label9", u"GroupBox3", {125, 21, 54, 13}, u"Logs Count", kWordWrap, -1},
    {K::Edit, u"txtLogsCount", u"GroupBox3", {184, 18, 41, 21}, u"10", 0, 24},
    {K::Memo, u"txtLogResult", u"GroupBox3", {8, 48, 217, 361}, nullptr, kAlignRight, 22},
};
}  // namespace

// Hands out the same constant object on every call, so a caller may keep the reference for the
// life of the program and must not expect to change the design through it.
const toolkit::FormSpec& Form1Layout() {
    // Static, because the function returns a reference to it, which would dangle if this were an
    // ordinary local. The size follows from the group boxes and is not computed: GroupBox3 ends at
    // 498 + 233 = 731, plus a margin of 3 gives 734, and 3 + 418 + 3 gives 424. Moving or widening
    // a group means updating these numbers by hand.
    static constexpr toolkit::FormSpec kForm{u"Form1", 734, 424, {u"Tahoma", 8, 178}, kControls};
    return kForm;
}

#include "Record.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "ResultFields.h"
#include "Shown.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"
#include "automation/Status.h"
#include "rtl/Classes.h"

namespace pcpos::cli {

namespace {

// A record that holds itself, a chain a component builds without end, or
// records that share their parts so that the whole unfolds into more than
// any terminal's answer holds, must not take the reader down with them.
constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxValues = 100000;

// What one read has seen: the records on the way down (by their identity)
// and how many values it may still read.
struct Context {
    // The pointers are not counted here. Each stays valid because the ReadObject call that added
    // it holds the same identity until it has removed it again.
    std::vector<ole::IUnknown*> path;
    // One allowance for the whole read, never refilled for a new list or record. Text and number
    // fields read by Listed do not draw on it.
    std::size_t left = kMaxValues;
};

// Parameter flags as the type information stores them.
constexpr ole::USHORT kParamLcid = 0x4;
constexpr ole::USHORT kParamRetval = 0x8;
// The member id that names the type itself.
constexpr ole::MEMBERID kTypeItself = -1;

std::string U8(std::u16string_view text) { return rtl::ToUtf8(text); }

// Releases what the type information handed out, on every way out.
struct TypeAttrHold {
    // Borrowed, so the pointer that owns the type information must outlive this holder. In
    // ReadDescribed it is declared first and therefore destroyed last.
    ole::ITypeInfo* info;
    ole::TYPEATTR* attr;
    ~TypeAttrHold() {
        if (attr) info->ReleaseTypeAttr(attr);
    }
};
// Made anew for each function in ReadDescribed's loop, so a description is given back before the
// next one is fetched, also when the loop skips ahead.
struct FuncDescHold {
    ole::ITypeInfo* info;
    ole::FUNCDESC* desc;
    ~FuncDescHold() {
        if (desc) info->ReleaseFuncDesc(desc);
    }
};

// Puts the reason where the value would have been, so the fields and items around it can still be
// read.
Value Unreadable(std::string why) {
    Value v;
    v.kind = Value::Kind::Unreadable;
    v.text = std::move(why);
    return v;
}

// Kept apart from an empty value in plain text, where Scalar shows "(null)"; in JSON both become
// null.
Value Null() {
    Value v;
    v.kind = Value::Kind::Null;
    return v;
}

// Declared ahead because ReadList, Convert, ReadDescribed and ReadObject call each other in a
// circle.
Value ReadObject(Context& c, ole::IUnknown* object, RecordKind kind, int depth);
Value Convert(Context& c, ole::Variant value, int depth);

// The bytes one element of each type takes; an array whose element size
// says otherwise is not read, since fetching would write past our buffer.
std::optional<ole::ULONG> ElementSize(ole::VARTYPE vt) {
    switch (vt) {
        case ole::VT_I1:
        case ole::VT_UI1:
            return 1;
        case ole::VT_I2:
        case ole::VT_UI2:
        case ole::VT_BOOL:
            return 2;
        case ole::VT_I4:
        case ole::VT_UI4:
        case ole::VT_INT:
        case ole::VT_UINT:
        case ole::VT_R4:
        case ole::VT_ERROR:
            return 4;
        case ole::VT_I8:
        case ole::VT_UI8:
        case ole::VT_R8:
            return 8;
        case ole::VT_BSTR:
        case ole::VT_DISPATCH:
        case ole::VT_UNKNOWN:
            // These are pointers, so the width follows the build: 8 bytes in a 64-bit program, 4
            // in a 32-bit one.
            return static_cast<ole::ULONG>(sizeof(void*));
        case ole::VT_VARIANT:
            return static_cast<ole::ULONG>(sizeof(ole::VARIANT));
        default:
            return std::nullopt;
    }
}

// Reads a one-dimensional array into a List whose items keep the array's own indexes. It owns the
// array and frees it on return. A missing array gives Null, an empty one a List without items.
// elementKind matters only for arrays of objects and must be the interface the elements really
// are, or Unknown.
Value ReadList(Context& c, ole::SafeArrayPtr array, ole::VARTYPE declared, RecordKind elementKind, int depth) {
    if (!array) return Null();
    if (ole::SafeArrayGetDim(array.Get()) != 1)
        return Unreadable("an array of " + std::to_string(ole::SafeArrayGetDim(array.Get())) + " dimensions");
    ole::LONG lower = 0, upper = 0;
    if (ole::HRESULT hr = ole::SafeArrayGetLBound(array.Get(), 1, &lower); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of a list cannot be read: " + ole::StatusText(hr), hr);
    if (ole::HRESULT hr = ole::SafeArrayGetUBound(array.Get(), 1, &upper); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of a list cannot be read: " + ole::StatusText(hr), hr);
    Value list;
    list.kind = Value::Kind::List;
    // An empty array has its upper bound one below the lower, as in 0 and -1. It returns before
    // the element type is looked at, so the type does not matter then.
    if (upper < lower) return list;

    // What the array says it holds wins over what the variant declared.
    ole::VARTYPE vt = array.ElementType();
    if (vt == ole::VT_EMPTY) vt = declared;
    // For instance, an array that calls its elements VT_I4 but gives them 8 bytes is refused,
    // because VT_I4 takes 4.
    const auto size = ElementSize(vt);
    if (!size || *size != array.Get()->cbElements)
        return Unreadable("an array whose elements are of type " + std::to_string(vt) + " and " +
                          std::to_string(array.Get()->cbElements) + " bytes wide");

    // The counter is wider than LONG so that it can step past an upper bound of 2147483647 and end
    // the loop without overflowing.
    for (std::int64_t index = lower; index <= upper; ++index) {
        // The item added here marks the place where reading stopped, so a shortened list can be
        // told from a complete one.
        if (c.left == 0) {
            list.items.push_back({index, Unreadable("more than " + std::to_string(kMaxValues) + " values")});
            break;
        }
        // Numbers and variants are charged again in Convert, so an array of three VT_I4 elements
        // costs 6, while three strings cost 3.
        --c.left;
        auto i = static_cast<ole::LONG>(index);
        // SafeArrayGetElement copies an element out: a string is duplicated and an interface gets
        // a reference of its own. Each branch below therefore takes ownership of what it fetched.
        // If the fetch fails, the target is still null or empty and nothing is left to free.
        const auto fetch = [&](void* into) {
            if (ole::HRESULT hr = ole::SafeArrayGetElement(array.Get(), &i, into); ole::Failed(hr))
                throw ole::EOleSysError(u"Element " + rtl::FromUtf8(std::to_string(i)) +
                                            u" of a list cannot be fetched: " + ole::StatusText(hr),
                                        hr);
        };
        Value item;
        if (vt == ole::VT_DISPATCH || vt == ole::VT_UNKNOWN) {
            ole::IUnknown* element = nullptr;
            fetch(&element);
            auto held = ole::ComPtr<ole::IUnknown>::Adopt(element);
            // Objects go one level deeper, so the depth limit counts records inside records.
            item = ReadObject(c, held.Get(), elementKind, depth + 1);
        } else if (vt == ole::VT_VARIANT) {
            ole::VARIANT element;
            ole::VariantInit(&element);
            fetch(&element);
            item = Convert(c, ole::Variant::Attach(element), depth);
        } else if (vt == ole::VT_BSTR) {
            ole::BSTR element = nullptr;
            fetch(&element);
            item = Value::Str(U8(ole::BStr::Attach(element).View()));
        } else {
            ole::VARIANT element;
            ole::VariantInit(&element);
            // The type is set by hand because the fetch fills in only the value. The types left
            // for this branch are at most 8 bytes wide by ElementSize, which fits the union member
            // llVal.
            element.vt = vt;
            fetch(&element.llVal);
            item = Convert(c, ole::Variant::Attach(element), depth);
        }
        list.items.push_back({index, std::move(item)});
    }
    return list;
}

Value Real(double value) {
    Value v;
    v.kind = Value::Kind::Real;
    v.real = value;
    return v;
}

// Takes the variant by value and so owns what it holds. One call costs one value, whatever the
// type; a type it does not know becomes Unreadable with its number.
Value Convert(Context& c, ole::Variant value, int depth) {
    if (c.left == 0) return Unreadable("more than " + std::to_string(kMaxValues) + " values");
    --c.left;
    // Must come before the type is looked at, since the by-reference bit would keep it from
    // matching a case below. The reference and the value it leads to cost one each.
    if (value.IsByRef()) return Convert(c, value.Dereferenced(), depth);
    const ole::VARTYPE vt = value.vt();
    if (vt & ole::VT_ARRAY) {
        // Detach makes the variant let go of the array, so that it has one owner and is freed
        // once.
        ole::SafeArrayPtr array(value.Detach().parray);
        // Clearing the array bit leaves the element type: 0x2003 (VT_ARRAY with VT_I4) becomes 3,
        // which is VT_I4.
        return ReadList(c, std::move(array), static_cast<ole::VARTYPE>(vt & ~ole::VT_ARRAY), RecordKind::Unknown,
                        depth);
    }
    const ole::VARIANT& v = value.Raw();
    switch (vt) {
        case ole::VT_EMPTY:
            return Value{};
        case ole::VT_NULL:
            return Null();
        case ole::VT_BSTR:
            return Value::Str(U8(value.bstrView()));
        case ole::VT_I1:
            // The byte is stored unsigned, so without the cast 0xFF would read as 255 and not as
            // -1.
            return Value::Int(static_cast<std::int8_t>(v.bVal));
        case ole::VT_UI1:
            return Value::Int(v.bVal);
        case ole::VT_I2:
            return Value::Int(v.iVal);
        case ole::VT_UI2:
            // The reverse case: the field is signed, and the cast turns a stored -1 into 65535.
            // VT_UI4 below does the same with 32 bits.
            return Value::Int(static_cast<std::uint16_t>(v.iVal));
        case ole::VT_I4:
        case ole::VT_INT:
            return Value::Int(v.lVal);
        case ole::VT_UI4:
        case ole::VT_UINT:
            return Value::Int(static_cast<std::uint32_t>(v.lVal));
        case ole::VT_I8:
            return Value::Int(v.llVal);
        case ole::VT_UI8: {
            // An Integer value is signed and ends at 9223372036854775807. Anything larger becomes
            // decimal text, so 9223372036854775808 arrives as a string and not as a negative
            // number.
            const auto u = static_cast<std::uint64_t>(v.llVal);
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::Str(std::to_string(u));
            return Value::Int(static_cast<std::int64_t>(u));
        }
        case ole::VT_R4:
            // Widening a float to double shows its real value: a float of 0.1 prints as
            // 0.10000000149011612.
            return Real(v.fltVal);
        case ole::VT_R8:
            return Real(v.dblVal);
        case ole::VT_BOOL:
            return Value::Bool(v.boolVal != 0);
        case ole::VT_ERROR:
            // An error code is a value like any other here and does not stop the read.
            return Value::Str(U8(ole::StatusText(v.scode)));
        case ole::VT_DISPATCH:
        case ole::VT_UNKNOWN:
            return ReadObject(c, value.punkVal(), RecordKind::Unknown, depth + 1);
        default:
            return Unreadable("a value of type " + std::to_string(vt));
    }
}

// Every property getter that takes no argument, in the order the type
// information lists its functions. Nothing when the object describes
// nothing.
std::optional<Value> ReadDescribed(Context& c, ole::IDispatch* object, int depth) {
    ole::UINT count = 0;
    if (ole::Failed(object->GetTypeInfoCount(&count)) || count == 0) return std::nullopt;
    ole::ComPtr<ole::ITypeInfo> info;
    if (ole::Failed(object->GetTypeInfo(0, ole::LOCALE_USER_DEFAULT, info.Put())) || !info) return std::nullopt;
    TypeAttrHold attr{info.Get(), nullptr};
    if (ole::Failed(info->GetTypeAttr(&attr.attr)) || !attr.attr) return std::nullopt;

    Value record;
    record.kind = Value::Kind::Record;
    record.described = true;
    {
        ole::BStr name;
        if (ole::Succeeded(info->GetDocumentation(kTypeItself, name.Put(), nullptr, nullptr, nullptr)))
            record.type = U8(name.View());
    }
    std::vector<ole::MEMBERID> read;
    for (ole::UINT index = 0; index < attr.attr->cFuncs; ++index) {
        FuncDescHold func{info.Get(), nullptr};
        if (ole::Failed(info->GetFuncDesc(index, &func.desc)) || !func.desc) continue;
        const ole::FUNCDESC& f = *func.desc;
        if (f.invkind != ole::INVOKE_PROPERTYGET) continue;
        if (f.wFuncFlags & ole::FUNCFLAG_FRESTRICTED) continue;
        bool takesArguments = false;
        for (ole::SHORT p = 0; p < f.cParams; ++p)
            if (!(f.lprgelemdescParam[p].paramdesc.wParamFlags & (kParamRetval | kParamLcid))) takesArguments = true;
        if (takesArguments) continue;
        if (std::find(read.begin(), read.end(), f.memid) != read.end()) continue;
        read.push_back(f.memid);

        ole::BStr name;
        ole::UINT names = 0;
        std::string fieldName;
        if (ole::Succeeded(info->GetNames(f.memid, name.Put(), 1, &names)) && names > 0) fieldName = U8(name.View());
        if (fieldName.empty()) fieldName = "#" + std::to_string(f.memid);
        record.fields.push_back({std::move(fieldName), Convert(c, ole::GetPropertyById(object, f.memid), depth)});
    }
    return record;
}

// Reads the fields by calling the getters directly, for objects without type information. The
// object pointer must be the interface that kind names, since it is cast without a check; the
// wrong one would call through the wrong function table. The kinds that fall to the default give a
// record with a type name and no fields.
Value Listed(Context& c, ole::IDispatch* object, RecordKind kind, int depth) {
    Value record;
    record.kind = Value::Kind::Record;
    record.type = RecordTypeName(kind);
    // Adds the field at once, so the order of the calls below is the order in which the fields are
    // shown.
    const auto text = [&](const char* name, auto* target, auto getter) {
        record.fields.push_back({name, Value::Str(U8(pcpos::ReadText(target, getter)))});
    };
    const auto number = [&](const char* name, auto* target, auto getter) {
        record.fields.push_back({name, Value::Int(pcpos::ReadInt(target, getter))});
    };
    // By the getters' positions in the interface.
    switch (kind) {
        case RecordKind::Transaction: {
            using R = _PcPosTransactionResult;
            auto* r = static_cast<R*>(object);
            text("ProcessingCode", r, &R::get_ProcessingCode);
            text("TransactionNo", r, &R::get_TransactionNo);
            text("TransactionTime", r, &R::get_TransactionTime);
            text("TerminalId", r, &R::get_TerminalId);
            text("MerchantId", r, &R::get_MerchantId);
            text("OptionalField", r, &R::get_OptionalField);
            text("CardNo", r, &R::get_CardNo);
            text("TransactionDate", r, &R::get_TransactionDate);
            text("Rrn", r, &R::get_Rrn);
            text("ResponseCode", r, &R::get_ResponseCode);
            text("ResponseMsg", r, &R::get_ResponseMsg);
            number("PcPosStatusCode", r, &R::get_PcPosStatusCode);
            text("PcPosStatus", r, &R::get_PcPosStatus);
            text("OrderId", r, &R::get_OrderId);
            break;
        }
        case RecordKind::LogResult: {
            using R = _PcPosLogResult;
            auto* r = static_cast<R*>(object);
            ole::SafeArrayPtr logs;
            // The list has to be fetched before it can be walked, and a failure code here does not
            // pass for an empty list.
            ole::OleCheck(r->get_Logs(logs.Put()));
            // The list's elements are the entries' own interface pointers.
            Value list = ReadList(c, std::move(logs), ole::VT_DISPATCH, RecordKind::Log, depth);
            record.fields.push_back({"Logs", std::move(list)});
            number("StatusCode", r, &R::get_StatusCode);
            text("StatusText", r, &R::get_StatusText);
            break;
        }
        case RecordKind::Log: {
            using L = _PcPosLog;
            auto* l = static_cast<L*>(object);
            text("TransactionNo", l, &L::get_TransactionNo);
            text("TransactionTime", l, &L::get_TransactionTime);
            text("Amount", l, &L::get_Amount);
            text("CardNo", l, &L::get_CardNo);
            text("TransactionDate", l, &L::get_TransactionDate);
            text("Rrn", l, &L::get_Rrn);
            text("ResponseCode", l, &L::get_ResponseCode);
            break;
        }
        default:
            break;  // the contract lists none of their fields
    }
    return record;
}

// `object` is the interface of `kind` itself when the kind is known (as the
// contract hands records over); otherwise any interface of the object.
Value ReadObject(Context& c, ole::IUnknown* object, RecordKind kind, int depth) {
    // A null object is a value of its own kind, not an error.
    if (!object) return Null();
    // The outermost record has depth 0, so depth 8 is still read and depth 9 is not.
    if (depth > kMaxDepth) return Unreadable("nested deeper than " + std::to_string(kMaxDepth) + " records");
    // An object's identity is its IUnknown; one already on the way down
    // would be read again and again.
    ole::ComPtr<ole::IUnknown> identity;
    if (ole::Failed(object->QueryInterface(ole::IID_IUnknown, identity.PutVoid())) || !identity)
        return Unreadable("an object without an identity");
    // Only the records on the way down count. The same object in two fields side by side is no
    // loop and is read twice, with Context::left to bound the total.
    if (std::find(c.path.begin(), c.path.end(), identity.Get()) != c.path.end())
        return Unreadable("a record that holds itself");
    c.path.push_back(identity.Get());
    // Takes the entry off on every way out, exceptions included. If it stayed, a later field with
    // the same object would be reported as holding itself. It is declared after identity, so the
    // entry goes before the reference that keeps it valid.
    struct Leave {
        Context& c;
        ~Leave() { c.path.pop_back(); }
    } leave{c};
    ole::ComPtr<ole::IDispatch> dispatch;
    if (kind != RecordKind::Unknown) {
        // With a known kind the pointer is already that interface, which derives from IDispatch,
        // so the object is not asked again.
        dispatch = ole::ComPtr<ole::IDispatch>(static_cast<ole::IDispatch*>(object));
    } else if (ole::Failed(object->QueryInterface(ole::IID_IDispatch, dispatch.PutVoid())) || !dispatch) {
        return Unreadable("an object without automation");
    }
    // The object's own description wins even when the kind is known, so it can show fields that
    // Listed does not name.
    if (auto described = ReadDescribed(c, dispatch.Get(), depth)) return std::move(*described);
    if (kind == RecordKind::Unknown) {
        // Which record of the contract it is, asked of the object.
        struct Known {
            const ole::IID& iid;
            RecordKind kind;
        };
        const Known known[] = {{IID__PcPosTransactionResult, RecordKind::Transaction},
                               {IID__PcPosLogResult, RecordKind::LogResult},
                               {IID__PcPosLog, RecordKind::Log},
                               {IID__PcPosCardInfo, RecordKind::CardInfo},
                               {IID__PcPosAccountsInfo, RecordKind::AccountsInfo},
                               {IID__PcPosDeviceInfo, RecordKind::DeviceInfo}};
        // The first interface the object answers to decides. The pointer that comes back is that
        // very interface, although it is held as IDispatch, and this is what the cast in Listed
        // relies on.
        for (const Known& k : known) {
            ole::ComPtr<ole::IDispatch> record;
            if (ole::Succeeded(object->QueryInterface(k.iid, record.PutVoid())) && record)
                return Listed(c, record.Get(), k.kind, depth);
        }
        return Unreadable("an object that describes none of its fields");
    }
    return Listed(c, dispatch.Get(), kind, depth);
}

std::string Scalar(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Empty:
            return "";
        case Value::Kind::Null:
            return "(null)";
        case Value::Kind::Text:
            return Shown(v.text);
        case Value::Kind::Integer:
            return std::to_string(v.integer);
        case Value::Kind::Real: {
            char buffer[64];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, v.real);
            return std::string(buffer, r.ptr);
        }
        case Value::Kind::Boolean:
            return v.boolean ? "true" : "false";
        case Value::Kind::Unreadable:
            return "(unreadable: " + Shown(v.text) + ")";
        case Value::Kind::Record:
        case Value::Kind::List:
            break;
    }
    return "";
}

void AppendLine(std::string& out, int indent, const std::string& text) {
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    out += text;
    out += '\n';
}

// Shows the array's own index, so a list whose lower bound is 1 starts at [1].
std::string Bracketed(std::int64_t index) {
    std::string text(1, '[');
    text += std::to_string(index);
    text += ']';
    return text;
}

// A record's fields, or a list's items, one level in.
void AppendChildren(std::string& out, const Value& value, int indent) {
    if (value.kind == Value::Kind::Record) {
        for (const RecordField& f : value.fields) {
            if (f.value.kind == Value::Kind::Record || f.value.kind == Value::Kind::List) {
                const bool empty = f.value.kind == Value::Kind::List ? f.value.items.empty() : f.value.fields.empty();
                AppendLine(out, indent, Shown(f.name) + ":" + (empty ? " (none)" : ""));
                AppendChildren(out, f.value, indent + 1);
            } else {
                AppendLine(out, indent, Shown(f.name) + ": " + Scalar(f.value));
            }
        }
    } else {
        for (const auto& [index, item] : value.items) {
            if (item.kind == Value::Kind::Record || item.kind == Value::Kind::List) {
                AppendLine(out, indent, Bracketed(index));
                AppendChildren(out, item, indent + 1);
            } else {
                std::string line = Bracketed(index);
                line += ' ';
                line += Scalar(item);
                AppendLine(out, indent, line);
            }
        }
    }
}

}  // namespace

Value Value::Str(std::string text) {
    Value v;
    v.kind = Kind::Text;
    v.text = std::move(text);
    return v;
}
Value Value::Int(std::int64_t value) {
    Value v;
    v.kind = Kind::Integer;
    v.integer = value;
    return v;
}
Value Value::Bool(bool value) {
    Value v;
    v.kind = Kind::Boolean;
    v.boolean = value;
    return v;
}

// Returns literals, never null, so the result can go straight into a std::string. Listed uses it
// as the record's type and Outcome in Members.cpp as the return type it shows.
const char* RecordTypeName(RecordKind kind) {
    switch (kind) {
        case RecordKind::Transaction:
            return "_PcPosTransactionResult";
        case RecordKind::LogResult:
            return "_PcPosLogResult";
        case RecordKind::Log:
            return "_PcPosLog";
        case RecordKind::CardInfo:
            return "_PcPosCardInfo";
        case RecordKind::AccountsInfo:
            return "_PcPosAccountsInfo";
        case RecordKind::DeviceInfo:
            return "_PcPosDeviceInfo";
        case RecordKind::Unknown:
            break;
    }
    return "";
}

// Starts with a fresh Context, so the limits apply to one read and not across reads. If kind is
// not Unknown, object must be exactly that interface.
Value ReadRecord(ole::IUnknown* object, RecordKind kind) {
    Context c;
    return ReadObject(c, object, kind, 0);
}

// The outermost record's type name is not printed, and a record or list without children gives an
// empty string.
std::string FormatPlain(const Value& value) {
    std::string out;
    if (value.kind == Value::Kind::Record || value.kind == Value::Kind::List) {
        AppendChildren(out, value, 0);
    } else {
        AppendLine(out, 0, Scalar(value));
    }
    return out;
}

nlohmann::ordered_json ToJson(const Value& v) {
    using Json = nlohmann::ordered_json;
    switch (v.kind) {
        case Value::Kind::Empty:
        case Value::Kind::Null:
            return nullptr;
        case Value::Kind::Text:
            return Shown(v.text);
        case Value::Kind::Integer:
            return v.integer;
        case Value::Kind::Real:
            return v.real;
        case Value::Kind::Boolean:
            return v.boolean;
        case Value::Kind::Unreadable:
            return Json{{"unreadable", v.text}};
        case Value::Kind::Record: {
            Json object = Json::object();
            for (const RecordField& f : v.fields) object[f.name] = ToJson(f.value);
            return object;
        }
        case Value::Kind::List: {
            Json array = Json::array();
            for (const ListItem& item : v.items) array.push_back(ToJson(item.value));
            return array;
        }
    }
    return nullptr;
}

}  // namespace pcpos::cli

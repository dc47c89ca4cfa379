#include "BuiltinServers.h"
#include "Error.h"
#include "Formats.h"
#include "NativeFormats.h"
#include "OpenXmlFormats.h"
#include "Paths.h"

namespace padwright::office {
namespace {

class WordDocument : public Dispatch, public std::enable_shared_from_this<WordDocument> {
public:
    explicit WordDocument(ConversionContext& context) : m_context(context) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override;

    // The document's text: a line source, each line a paragraph. Kept by reference and read only
    // when the document is saved, so a text of any size never has to be held in memory.
    LineSource* text = nullptr;

private:
    ConversionContext& m_context;
};

// The document's main text range: setting its text replaces the document's text.
class TextRange : public Dispatch {
public:
    explicit TextRange(std::shared_ptr<WordDocument> document) : m_document(std::move(document)) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (!SameMember(member, "Text"))
            ThrowUnknownMember(member);
        ExpectCall(kind, args, CallKind::Set, 1);
        const LinesText* text = args[0].as<LinesText>();
        if (!text)
            ThrowTypeMismatch();
        m_document->text = text->lines;
        return {};
    }

private:
    std::shared_ptr<WordDocument> m_document;
};

Variant WordDocument::invoke(std::string_view member, CallKind kind, std::span<const Variant> args) {
    if (SameMember(member, "Content")) {
        ExpectCall(kind, args, CallKind::Get, 0);
        return DispatchPtr(std::make_shared<TextRange>(shared_from_this()));
    }
    if (SameMember(member, "SaveAs")) {
        ExpectCall(kind, args, CallKind::Call, 2);
        const std::filesystem::path path = Utf8Path(args[0].toString());
        const int format = args[1].toInt();
        if (!text)
            throw Error("The document has no text to save.");
        if (format == kWordXmlDocument)
            WriteWordDocument(*text, path, m_context);
        else if (format == kWordDocument97)
            WriteWord97Document(*text, path, m_context);
        else
            throw Error("The file format " + std::to_string(format) + " is not supported.");
        return {};
    }
    ThrowUnknownMember(member);
}

class Documents : public Dispatch {
public:
    explicit Documents(ConversionContext& context) : m_context(context) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (!SameMember(member, "Add"))
            ThrowUnknownMember(member);
        ExpectCall(kind, args, CallKind::Get, 0);
        return DispatchPtr(std::make_shared<WordDocument>(m_context));
    }

private:
    ConversionContext& m_context;
};

class WordApplication : public Dispatch {
public:
    explicit WordApplication(ConversionContext& context) : m_documents(std::make_shared<Documents>(context)) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (SameMember(member, "Visible")) {
            ExpectCall(kind, args, CallKind::Set, 1);
            args[0].toBool(); // never shown: there is no window to show
            return {};
        }
        if (SameMember(member, "DisplayAlerts")) {
            ExpectCall(kind, args, CallKind::Set, 1);
            args[0].toInt(); // nothing asks: saving always replaces the file
            return {};
        }
        if (SameMember(member, "Documents")) {
            ExpectCall(kind, args, CallKind::Get, 0);
            return DispatchPtr(m_documents);
        }
        if (SameMember(member, "Quit")) {
            ExpectCall(kind, args, CallKind::Call, 0);
            return {};
        }
        ThrowUnknownMember(member);
    }

private:
    std::shared_ptr<Documents> m_documents;
};

} // namespace

DispatchPtr CreateWordApplication(ConversionContext& context) {
    return std::make_shared<WordApplication>(context);
}

} // namespace padwright::office

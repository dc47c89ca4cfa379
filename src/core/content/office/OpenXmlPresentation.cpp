// A PowerPoint 2007+ presentation (PresentationML) of lines: A4 slides of a PDF page's lines each.
#include "content/LineSource.h"
#include "content/PdfRendering.h"
#include "content/XmlLines.h"
#include "content/XmlPackages.h"
#include "content/ZipWriter.h"

#include <cmath>
#include <string>

namespace padwright {
namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                          "\r\n";
constexpr std::string_view kNamespaces =
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
constexpr std::string_view kRelationshipsStart =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
constexpr std::string_view kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Every part ending in .xml but the four named here is a slide: the types need no entry per slide.
constexpr std::string_view kContentTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)"
    R"(<Override PartName="/ppt/presentation.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>)"
    R"(<Override PartName="/ppt/slideMasters/slideMaster1.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>)"
    R"(<Override PartName="/ppt/slideLayouts/slideLayout1.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>)"
    R"(<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)"
    R"(</Types>)";

// The shapes of a slide with nothing on it: the group that holds them.
constexpr std::string_view kEmptyTree =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr/>)";

std::string Relationship(std::string_view id, std::string_view type, std::string_view target) {
    return R"(<Relationship Id=")" + std::string(id) + R"(" Type=")" + std::string(kRelationshipType) +
           std::string(type) + R"(" Target=")" + std::string(target) + R"("/>)";
}

std::string Relationships(std::initializer_list<std::string> relationships) {
    std::string xml = std::string(kDeclaration) + std::string(kRelationshipsStart);
    for (const std::string& r : relationships)
        xml += r;
    return xml + "</Relationships>";
}

std::string Part(std::string_view root, std::string_view attributes, std::string_view body) {
    return std::string(kDeclaration) + "<" + std::string(root) + std::string(kNamespaces) + std::string(attributes) +
           ">" + std::string(body) + "</" + std::string(root) + ">";
}

// A scheme of plain colours and fills, Liberation Sans as its fonts: what a master must refer to.
std::string Theme() {
    std::string colours;
    const std::pair<const char*, const char*> schemeColours[] = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "44546A"},     {"lt2", "E7E6E6"},
        {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
        {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"}};
    for (const auto& [name, rgb] : schemeColours)
        colours += std::string("<a:") + name + R"(><a:srgbClr val=")" + rgb + R"("/></a:)" + name + ">";
    const std::string font = R"(<a:latin typeface="Liberation Sans"/><a:ea typeface=""/><a:cs typeface=""/>)";
    const std::string fill = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
    const std::string line = R"(<a:ln w="6350">)" + fill + "</a:ln>";
    const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
    return std::string(kDeclaration) +
           R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Padwright">)"
           R"(<a:themeElements><a:clrScheme name="Padwright">)" +
           colours + R"(</a:clrScheme><a:fontScheme name="Padwright"><a:majorFont>)" + font +
           "</a:majorFont><a:minorFont>" + font + R"(</a:minorFont></a:fontScheme><a:fmtScheme name="Padwright">)" +
           "<a:fillStyleLst>" + fill + fill + fill + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line +
           "</a:lnStyleLst><a:effectStyleLst>" + effect + effect + effect + "</a:effectStyleLst><a:bgFillStyleLst>" +
           fill + fill + fill + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

// English Metric Units: 12,700 to the point.
std::string Emu(double points) {
    return std::to_string(std::llround(points * 12700));
}

} // namespace

void ConvertToPPTX(LineSource& lines, ConversionContext& context) {
    const PageLines page = PdfPageLines(context.options.pdfDpi);
    // A tab is a tab in the text of a run; character 11 a line break between runs.
    const ByteEscapes escapes = XmlTextEscapes(lines.codec(), {{}, "</a:t></a:r><a:br/><a:r><a:t>", {}});
    const LineMarkup markup{"<a:p><a:r><a:t>", "</a:t></a:r></a:p>", "<a:p/>"};
    // The text box lies where the lines lie on the PDF page, and runs off the slide as they run off the page.
    const std::string textBox =
        R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr>)"
        R"(<a:xfrm><a:off x=")" +
        Emu(page.left) + R"(" y=")" + Emu(page.top) + R"("/><a:ext cx=")" + Emu(page.width - 2 * page.left) +
        R"(" cy=")" + Emu(page.step * page.perPage) +
        R"("/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>)"
        R"(<a:bodyPr wrap="none" lIns="0" tIns="0" rIns="0" bIns="0" rtlCol="0"><a:noAutofit/></a:bodyPr>)"
        R"(<a:lstStyle><a:lvl1pPr><a:lnSpc><a:spcPts val=")" +
        std::to_string(std::lround(page.step * 100)) +
        R"("/></a:lnSpc><a:spcBef><a:spcPts val="0"/></a:spcBef><a:spcAft><a:spcPts val="0"/></a:spcAft>)"
        R"(<a:defRPr sz=")" +
        std::to_string(std::lround(page.fontSize * 100)) +
        R"("><a:latin typeface="Liberation Sans"/></a:defRPr></a:lvl1pPr></a:lstStyle>)";
    // Each slide is two entries: more than an archive counts without Zip64 records once there may be
    // some 32,000 slides, a line of the text taking at least its break.
    const bool mayBeMany = lines.textSize() / std::uint64_t(page.perPage) + 16 >= 0xFFFF / 2;
    WritePackage(context, "PPTX", [&](ZipWriter& zip) {
        zip.addEntry("[Content_Types].xml", std::string(kDeclaration) + std::string(kContentTypes));
        zip.addEntry("_rels/.rels", Relationships({Relationship("rId1", "officeDocument", "ppt/presentation.xml")}));
        const std::string tree = std::string(kEmptyTree);
        zip.addEntry("ppt/slideMasters/slideMaster1.xml",
                     Part("p:sldMaster", {},
                          "<p:cSld><p:spTree>" + tree +
                              R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" )"
                              R"(accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" )"
                              R"(accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)"
                              R"(<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>)"));
        zip.addEntry("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                     Relationships({Relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                                    Relationship("rId2", "theme", "../theme/theme1.xml")}));
        zip.addEntry("ppt/slideLayouts/slideLayout1.xml",
                     Part("p:sldLayout", R"( type="blank" preserve="1")",
                          R"(<p:cSld name="Blank"><p:spTree>)" + tree +
                              "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>"));
        zip.addEntry("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                     Relationships({Relationship("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")}));
        zip.addEntry("ppt/theme/theme1.xml", Theme());

        // Slides of a page's lines each, one part per slide and its relationships beside it.
        XmlPart part(zip);
        std::uint64_t count = 0;
        const auto beginSlide = [&] {
            ++count;
            // The first slide may pass 4 GiB where there may be more entries than an archive counts
            // without Zip64 records, which that gives the archive.
            part.begin("ppt/slides/slide" + std::to_string(count) + ".xml", mayBeMany && count == 1);
            part.add(kDeclaration);
            part.add("<p:sld");
            part.add(kNamespaces);
            part.add("><p:cSld><p:spTree>");
            part.add(kEmptyTree);
        };
        const std::string slideRelationships =
            Relationships({Relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")});
        const auto endSlide = [&](std::string_view textBoxEnd) {
            part.add(textBoxEnd);
            part.add("</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
            part.end();
            zip.addEntry("ppt/slides/_rels/slide" + std::to_string(count) + ".xml.rels", slideRelationships);
        };
        LineGroups slides(
            std::uint64_t(page.perPage),
            [&] {
                beginSlide();
                part.add(textBox);
            },
            [&] { endSlide("</p:txBody></p:sp>"); });
        WriteLineParagraphs(lines, part, escapes, markup, slides);
        // A presentation without lines has one slide without a text box.
        if (slides.finish() == 0) {
            beginSlide();
            endSlide({});
        }

        // The presentation and its relationships, which list every slide, come after them.
        part.begin("ppt/presentation.xml");
        part.add(kDeclaration);
        part.add("<p:presentation");
        part.add(kNamespaces);
        part.add(R"(><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>)");
        for (std::uint64_t i = 1; i <= count; ++i)
            part.add(R"(<p:sldId id=")" + std::to_string(255 + i) + R"(" r:id="rId)" + std::to_string(i + 2) +
                     R"("/>)");
        const std::string size = R"( cx=")" + Emu(page.width) + R"(" cy=")" + Emu(page.height) + R"("/>)";
        part.add("</p:sldIdLst><p:sldSz" + size + "<p:notesSz" + size + "</p:presentation>");
        part.end();
        part.begin("ppt/_rels/presentation.xml.rels");
        part.add(kDeclaration);
        part.add(kRelationshipsStart);
        part.add(Relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml"));
        part.add(Relationship("rId2", "theme", "theme/theme1.xml"));
        for (std::uint64_t i = 1; i <= count; ++i)
            part.add(Relationship("rId" + std::to_string(i + 2), "slide", "slides/slide" + std::to_string(i) + ".xml"));
        part.add("</Relationships>");
        part.end();
    });
}

} // namespace padwright

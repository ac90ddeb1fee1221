#include "reports/material_listing.h"

#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>

#include "common/archive_source.h"
#include "common/read_mesh_into.h"
#include "mesh/mesh_file.h"
#include "messages/message_texts.h"
#include "reports/listing_encoding.h"
#include "reports/report_page.h"

namespace morv {
namespace {

// A row per name, as the walk reads them.
class CsvSink {
public:
    CsvSink(std::string_view meshPath, std::string& out) : out_(out) { appendCsvField(mesh_, meshPath); }
    void geom(std::uint32_t) { place_.nextGeom(); }
    void level(std::uint32_t) { place_.nextLevel(); }
    void material(std::int32_t type) {
        place_.nextMaterial();
        type_ = type;
        prefix_ = mesh_;
        prefix_.append(",").append(std::to_string(place_.at.geom)).append(",").append(std::to_string(place_.at.level));
        prefix_.append(",").append(std::to_string(place_.at.material)).append(",");
    }
    void shader(std::string_view name) { row("shader", {}, name); }
    void technique(std::string_view name) {
        row("technique", {}, name);
        row("type", {}, std::to_string(type_));  // the type's row comes after the names it stands between
    }
    void textureCount(std::uint32_t) {}
    void texture(std::string_view name) { row("texture", std::to_string(place_.texture++), name); }
    void trailer(const walk::Words&, const walk::Words*) {}

private:
    void row(std::string_view field, std::string_view index, std::string_view value) {
        out_.append(prefix_).append(field).append(",").append(index).append(",");
        appendCsvField(out_, value);
        out_.append(text::csvLineEnd);
    }

    std::string& out_;
    std::string mesh_;    // as a CSV field
    std::string prefix_;  // mesh,geom,lod,material, of the material being read
    walk::Position place_;
    std::int32_t type_ = 0;
};

// A JSON object per material, as the walk reads it.
class JsonSink {
public:
    JsonSink(std::string_view meshPath, std::string& out) : out_(out) { appendJsonString(mesh_, meshPath); }
    void geom(std::uint32_t) { place_.nextGeom(); }
    void level(std::uint32_t) { place_.nextLevel(); }
    void material(std::int32_t type) {
        place_.nextMaterial();
        type_ = type;
        out_.append("{\"mesh\":").append(mesh_);
        out_.append(",\"geom\":").append(std::to_string(place_.at.geom));
        out_.append(",\"lod\":").append(std::to_string(place_.at.level));
        out_.append(",\"material\":").append(std::to_string(place_.at.material));
    }
    void shader(std::string_view name) {
        out_.append(",\"shader\":");
        appendJsonString(out_, name);
    }
    void technique(std::string_view name) {
        out_.append(",\"technique\":");
        appendJsonString(out_, name);
        out_.append(",\"type\":").append(std::to_string(type_)).append(",\"textures\":[");
    }
    void textureCount(std::uint32_t) {}
    void texture(std::string_view name) {
        if (place_.texture++ != 0) out_ += ',';
        appendJsonString(out_, name);
    }
    void trailer(const walk::Words&, const walk::Words*) { out_.append("]}\n"); }

private:
    std::string& out_;
    std::string mesh_;  // as a JSON string
    walk::Position place_;
    std::int32_t type_ = 0;
};

// A mesh as the page's data: [mesh, geoms], a geom a list of levels, a level
// a list of materials, a material [shader, technique, type, textures]. What
// the walk leaves open at the mesh's end is counted, to be closed then.
struct PageRows {
    std::string text;
    std::size_t open = 0;  // brackets not yet closed
};

class PageSink {
public:
    PageSink(std::string_view meshPath, PageRows& rows) : rows_(rows) {
        openList();
        appendPageJsonString(rows_.text, meshPath);
        rows_.text += ',';
        openList();
    }
    void geom(std::uint32_t) {
        if (inLevel_) closeList();
        if (inGeom_) closeList();
        if (geoms_++ != 0) rows_.text += ',';
        openList();
        inGeom_ = true;
        inLevel_ = false;
        levels_ = 0;
    }
    void level(std::uint32_t) {
        if (inLevel_) closeList();
        if (levels_++ != 0) rows_.text += ',';
        openList();
        inLevel_ = true;
        materials_ = 0;
    }
    void material(std::int32_t type) {
        if (materials_++ != 0) rows_.text += ',';
        type_ = type;
        openList();
    }
    void shader(std::string_view name) { appendPageJsonString(rows_.text, name); }
    void technique(std::string_view name) {
        rows_.text += ',';
        appendPageJsonString(rows_.text, name);
        rows_.text.append(",").append(std::to_string(type_)).append(",");
        openList();
        textures_ = 0;
    }
    void textureCount(std::uint32_t) {}
    void texture(std::string_view name) {
        if (textures_++ != 0) rows_.text += ',';
        appendPageJsonString(rows_.text, name);
    }
    void trailer(const walk::Words&, const walk::Words*) {
        closeList();  // the textures
        closeList();  // the material
    }

private:
    void openList() {
        rows_.text += '[';
        ++rows_.open;
    }
    void closeList() {
        rows_.text += ']';
        --rows_.open;
    }

    PageRows& rows_;
    std::int32_t type_ = 0;
    std::size_t geoms_ = 0, levels_ = 0, materials_ = 0, textures_ = 0;
    bool inGeom_ = false, inLevel_ = false;
};

bool readMeshIntoPage(const std::string& meshPath, std::string& rows, const ArchiveMemberRef& member) {
    PageRows page;
    const bool read = member.archive ? readMemberInto<PageSink>(member, meshPath, page, meshPath, page)
                                     : readMeshInto<PageSink>(meshPath, page, meshPath, page);
    if (!read) return false;
    page.text.append(page.open, ']');
    rows = std::move(page.text);
    return true;
}

}  // namespace

std::string listingHeader(ListFormat format) {
    if (format == ListFormat::Jsonl) return {};
    if (format == ListFormat::Html) return reportPageStart(ReportPage::Materials).append("[");
    return std::string(text::csvHeader).append(text::csvLineEnd);
}

std::string listingFooter(ListFormat format) {
    if (format != ListFormat::Html) return {};
    std::string footer = "]";
    return footer.append(reportPageEnd(ReportPage::Materials));
}

MeshListing listMesh(const std::string& meshPath, ListFormat format, const ArchiveMemberRef& member) {
    MeshListing listing;
    MessageCapture capture(listing.messages);
    // A file's rows are rendered on a second walk of the section, after the
    // load's check, as the export does; a member's as it is read (it is read
    // once, forward), and dropped if it fails.
    const auto read = [&](auto sink) {
        using Sink = typename decltype(sink)::type;
        return member.archive ? readMemberInto<Sink>(member, meshPath, listing.rows, meshPath, listing.rows)
                              : readMeshInto<Sink>(meshPath, listing.rows, meshPath, listing.rows);
    };
    bool listed = false;
    switch (format) {
    case ListFormat::Csv: listed = read(std::type_identity<CsvSink>{}); break;
    case ListFormat::Jsonl: listed = read(std::type_identity<JsonSink>{}); break;
    case ListFormat::Html: listed = readMeshIntoPage(meshPath, listing.rows, member); break;
    }
    listing.outcome = listed ? MeshOutcome::Done : MeshOutcome::Failed;
    return listing;
}

}  // namespace morv

#pragma once
// The content types of a package's parts ("[Content_Types].xml"): what a part is, whatever its name or
// folder. A part's own <Override> says, else the <Default> of its extension.

#include <map>
#include <string>
#include <string_view>

namespace xlsx {

class Package;

class ContentTypes {
public:
    // Reads the package's content types part; none when it has none. Throws book::Corrupt when it is
    // malformed.
    static ContentTypes read(const Package& package);
    // The content type of `part` ("xl/charts/chart1.xml"), or empty.
    std::string of(std::string_view part) const;

    // Content types the writer's checks look for.
    static constexpr std::string_view kChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
    static constexpr std::string_view kChartEx = "application/vnd.ms-office.chartex+xml";
    static constexpr std::string_view kPivotCacheDefinition =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";

private:
    std::map<std::string, std::string> overrides_; // by part name, lower case, without the leading '/'
    std::map<std::string, std::string> defaults_;  // by extension, lower case
};

} // namespace xlsx

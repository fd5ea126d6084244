// The generator's task organisation: per root an element the page script draws the box diagram
// into and the script declaring the boxes, in a block kept on one sheet, then the amplifications. Box
// contents are escaped HTML placed in JS strings through escapeJsString; identifiers come from ScriptId,
// which yields only letters, digits and "_".
#include "readmode/html/HtmlGenerator.h"
#include "readmode/html/PlanHtml.h"
#include "readmode/text/HtmlText.h"
#include "readmode/text/ScriptText.h"

namespace TealProxy::ReadMode {

namespace {

// One line of a box, in its own direction, its words marked for a box that draws them in ink.
std::string BoxLine(const char* kind, const std::string& text, TextMarks& marks, const Ink& ink)
{
    return std::string("<div class=\"") + kind + "\"" + sheetText(text, marks.Marking(escapeSheetHtml, ink)) +
           "</div>";
}

// The box's HTML: title lines and the amplification reference (white on grey), unit lines.
std::string BoxContent(const TaskOrgNode& node, TextMarks& marks)
{
    std::string content;
    for (const auto& line : node.header) {
        content += BoxLine("DiagramTitleSection", line, marks, kWhiteInk);
    }
    if (!node.amplificationNumber.empty()) {
        content += BoxLine("DiagramFootNoteSection", node.amplificationNumber, marks, kWhiteInk);
    }
    for (const auto& line : node.units) {
        content += BoxLine("DiagramBodySection", line, marks, Ink{});
    }
    return content;
}

void WriteAmplifications(std::string& out, const TaskOrgNode& node, TextMarks& marks)
{
    if (!node.amplificationNumber.empty()) {
        WriteNoteHtml(out, node.amplificationNumber, node.amplificationText, marks);
    }
    for (const auto& child : node.children) {
        WriteAmplifications(out, *child, marks);
    }
}

} // namespace

// Children first; a parent is declared before its first child is pushed.
void HtmlGenerator::taskOrgDeclarations(const TaskOrgNode& node)
{
    const std::string id = "node" + ScriptId(node.hierarchyNumber);
    // The box as wide as the fit test took it.
    const std::string declaration = "var " + id + "={Content:'" + escapeJsString(BoxContent(node, marks_)) +
                                    "',Width:" + std::to_string(node.width) + "};";
    if (node.children.empty()) {
        page_ += declaration;
        return;
    }
    bool declared = false;
    for (const auto& child : node.children) {
        taskOrgDeclarations(*child);
        if (!declared) {
            page_ += declaration;
            declared = true;
        }
        page_.append("if (").append(id).append(".Nodes === undefined) {").append(id).append(".Nodes = [];}");
        page_ += id + ".Nodes.push(node" + ScriptId(child->hierarchyNumber) + ");";
    }
}

void HtmlGenerator::TaskOrg(const ReadMode::TaskOrg& organisation)
{
    closeKeep();
    for (const auto& root : organisation.roots) {
        const std::string id = ScriptId(root->hierarchyNumber);
        // Counted over the whole page, so that a second organisation with the same root numbers
        // gets elements of its own.
        const std::string element = "organisationDiagram" + id + "_" + std::to_string(diagramCount_++);
        const std::string node = "node" + id;
        // Each root's diagram is kept whole on one sheet (the fit test keeps it shorter than a
        // sheet), the first with the section's title: a box cut at a sheet's foot loses its lines.
        page_ += "<div class='zul-pdf-nopagebreak'>" + takeTitles();
        page_ += "<div id='" + element + "' class='zul-RM-OrganisationDiagram' style='height: " +
                 std::to_string(root->diagramHeight + 14) + "px'></div>";
        page_ += "<script type='text/javascript'>";
        taskOrgDeclarations(*root);
        page_ += "var PrepareContainer = new Array(0, 0);";
        page_ += "PrepareTree({ RootNode: " + node + "});";
        page_ +=
            "PrepareContainer = getLevelMaxHeight({ RootNode: " + node + " }.RootNode, PrepareContainer);";
        page_ += "setLevelMaxHeight({ RootNode: " + node + " }.RootNode, PrepareContainer);";
        page_ += "TreeCanFit({ RootNode: " + node + " }, 100, 100);";
        page_.append("var container = document.getElementById('").append(element);
        page_.append("');  DrawTree({Container: container, RootNode: ").append(node).append("});");
        page_ += "</script></div>";
        WriteAmplifications(page_, *root, marks_);
    }
}

} // namespace TealProxy::ReadMode

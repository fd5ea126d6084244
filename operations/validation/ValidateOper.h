// Validates the one element that a path search over the document's tree finds (a segment, set,
// field, field group or sub-field) and appends the engine's errors as the browser's error objects.
// The tree is left as it was, also when the engine throws.
#pragma once

#include "proxy/json/JsonTextWriter.h"
#include "proxy/tree/TreeSearchOper.h"

#include <optional>
#include <string>

namespace TealProxy {

class ProxyDocument;

namespace ProxyFunctions {

struct ValidateSettings
{
    int pn = -1; // section position numbers handed to the engine for a section
    int epn = -1;
    std::optional<std::string> value; // validated in place of the element's own value
    int an = 0;                       // the field's number as the browser knows it
    int can = 0;                      // component of a composite field; 0 and 1 mean the first
    char occ = '-';                   // occurrence code passed with a sub-field value
    bool showHidden = false;
};

// The check mask of the engine: every check, without the empty-mandatory one when the editor
// option EmptyMandatory is off.
int ValidationMask();
// The engine's SetNames and caption flags of whole-message and section checks.
bool ValidationSetNames();
bool ValidationCaptions();

class ValidateOper : public TreeSearchOper
{
public:
    // document and result must outlive the operation.
    ValidateOper(ProxyDocument& document, JsonUtil::ArrayText& result, ValidateSettings settings);

    bool Match(MtfNode* parent, MtfNode* previous, MtfNode* node) override;

private:
    ProxyDocument& document_;
    JsonUtil::ArrayText& result_;
    ValidateSettings settings_;
};

} // namespace ProxyFunctions
} // namespace TealProxy

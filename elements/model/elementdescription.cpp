/*
 * Builds the label that command errors use for an element; null gets a fixed text, so callers need
 * not test first.
 */
#include "elements/model/elementdescription.h"

#include "foundation/uuid.h"

std::string FormatElementDescription(const CDmElement* element) {
    if (!element) return "NULL(Unknown):\"Unknown\"";
    char id[64];
    FormatObjectId(element->GetId().m_Value, id, sizeof(id));
    std::string text = element->GetTypeString();
    text += '(';
    text += element->GetName();
    text += "):\"";
    text += id;
    text += '"';
    return text;
}

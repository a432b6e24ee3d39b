// CDmeInput: the abstract base of operators that feed a film clip from
// outside the scene; it adds nothing to the operator.
#pragma once

#include "elements/scene/dmeoperator.h"

class CDmeInput : public CDmeOperator {
    DECLARE_ELEMENT(CDmeInput, CDmeOperator)
};

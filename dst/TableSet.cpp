#include "dst/TableSet.h"

#include "common/FatalError.h"

namespace marlune {

int initTableSet(TableSet& tableSet)
{
    switch (tableSet.tableType) {
    case 0:
        tableSet.predictorCoefficients = filterPredictors;
        break;
    case 1:
        tableSet.predictorCoefficients = ptablePredictors;
        break;
    default:
        // Without predictors every predictively stored table would decode wrongly.
        throw FatalError("ERROR: Illegal table type\n");
    }
    tableSet.predictorOrder = predictorOrders;
    return 0;
}

} // namespace marlune

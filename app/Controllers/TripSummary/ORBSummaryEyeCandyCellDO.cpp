/*
 * Keeps a height that the table's own row-height calculation does not consult.
 */
#include "Controllers/TripSummary/ORBSummaryEyeCandyCellDO.h"

void ORBSummaryEyeCandyCellDO::setCellHeight(float height) { cellHeight_ = height; }

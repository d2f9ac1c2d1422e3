/*
 * Counts up from a fixed start, giving each call a new number; the count begins again with each
 * program run.
 */
#include "ui/logs/logscope.h"

namespace Norvak::Training {

int nextLogWindowScope() {
    static int next = 1000000;
    return next++;
}

} // namespace Norvak::Training

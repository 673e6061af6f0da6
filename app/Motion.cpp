#include "Motion.h"

namespace quillmet {

double Motion::scaled(double seconds) {
    // A factor that is not positive would stop the clock or run it backwards.
    return speed > 0 ? seconds / speed : seconds;
}

} // namespace quillmet

// Boost.JSON without its compiled library (Debian ships headers for it): its sources, once.
#include <boost/json/src.hpp>

#pragma once

#include "probe/BRNObject.h"

// A media object of the maker's shared classes; it holds no state.
class BRNMediaObject : public BRNObject {};

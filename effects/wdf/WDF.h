#pragma once

// The wave-digital-filter element library: one-ports, series/parallel/R-type adaptors and roots.
#include "effects/wdf/Adaptors.h"
#include "effects/wdf/BaseWDF.h"
#include "effects/wdf/OmegaProvider.h"
#include "effects/wdf/OnePorts.h"
#include "effects/wdf/RootElements.h"

// Player dispatch. The separate player is started on the first clip that
// goes to it; until then there is no player to talk to.
#include "app/FenloController.h"

bool FenloController::canCommunicateWithDistributedPlayer() const { return false; }

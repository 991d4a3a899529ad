#include "engine/navigation/NavMeshAgent.h"

#include "engine/core/Registration.h"

namespace engine {

void RegisterNavigationTypes() {
    RegisterComponent<NavMeshAgent>("Engine.NavMeshAgent", "Engine")
        .Base<Behaviour>()
        .Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed);
}

}  // namespace engine

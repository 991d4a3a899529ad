#pragma once
// Object trees as YAML: the one description scenes, templates and copies of
// live objects share.
//
//   - id: 1                      # local id, for references in the same file
//     name: Spinner
//     tag: Untagged              # optional, as are layer (0..31) and active
//     position: [0, 1, 0]        # local; rotation in degrees [x, y, z] (or
//     rotation: [0, 0, 45]       # a quaternion [x, y, z, w]); scale
//     components:
//       - type: Demo.Rotator     # registered component type
//         id: 2
//         enabled: false         # behaviours only
//         speed: 90              # fields by name ("fields:" holds any named
//         target: 1              # type, id, enabled or fields); refs by id
//     children: [...]
//   - template: templates/enemy.yaml   # an instance; the keys above override
//     position: [3, 0, 0]

#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "engine/assets/ValueCodec.h"
#include "engine/core/Ref.h"

namespace engine {

class Object;
class Scene;
class Transform;
class Template;

namespace detail {

struct TreeBuild {
    Scene* scene = nullptr;       // where new roots go
    Transform* parent = nullptr;  // parent of the first object read
    // Every object made so far, to destroy them all if the file is bad.
    std::vector<Ref<Object>> created;
    // Templates being expanded, outermost first, to refuse one that includes itself.
    std::vector<std::string> templates;
    int64_t objects = 0;  // read so far, against ReadContext::kMaxObjects
    // While checking a template: the deepest template it includes.
    int childDepth = 0;
    const Template* deepest = nullptr;
    int deepestLine = 0;
};

// Reads one object (with its components and children). Returns it, or null
// when the context only validates.
Object* ReadObject(const YAML::Node& node, ReadContext& ctx, TreeBuild& build, Transform* parent);
// Builds a template's tree; the caller runs ctx.Finish()-equivalent steps.
Object* ReadTemplateRoot(const Template& t, TreeBuild& build, Transform* parent);
// Checks a template's whole description without building anything, and
// keeps what a file including it needs in its summary.
void ValidateTemplate(Template& t);
// Destroys what a failed read made.
void DestroyCreated(TreeBuild& build);


}  // namespace detail
}  // namespace engine

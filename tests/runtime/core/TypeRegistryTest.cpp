/*
 * Registers a small family of types and checks what the registry can tell and do with them at run
 * time. Registration links C++ types to names, bases, interfaces, fields and methods; the tests
 * then look types up, create objects by name, and read, write and call members through untyped
 * pointers. The registry is a process-wide singleton, so registration has to run before the first
 * lookup and its entries are shared by the tests.
 */
#include <gtest/gtest.h>

#include "runtime/core/TypeRegistry.h"

namespace {

struct IShape {
    virtual ~IShape() = default;
};
enum class Color { Red = 1, Green = 2 };
struct Point {
    int32_t x = 0, y = 0;
};
class Shape : public rt::Reflected, public IShape {
public:
    std::string name = "shape";
    Color color = Color::Red;
    std::vector<Point> points;
    void Paint(const std::string& s) { painted = s; }
    std::string painted;
};
class Circle : public Shape {
public:
    double radius = 1.0;
};
class Unrelated : public rt::Reflected {};
class Claimer : public rt::Reflected {};

void RegisterTestTypes() {
    auto& r = rt::TypeRegistry::Instance();
    // IShape has no pure virtual member, so C++ itself would not treat it as abstract; AsInterface
    // supplies that fact.
    r.Register<IShape>("Test.Shapes.IShape").AsInterface();
    r.Register<Color>("Test.Shapes.Color").Values({{"Red", 1}, {"Green", 2}});
    // The plus sign marks nesting: the short name becomes "Point" and the namespace stays
    // "Test.Shapes", without the outer type.
    r.Register<Point>("Test.Shapes.Shape+Point").Field("x", &Point::x).Field("y", &Point::y);
    r.Register<Shape>("Test.Shapes.Shape", "Shapes")
        .Interface<IShape>()
        .Field("name", &Shape::name)
        .Field("color", &Shape::color)
        .Field("points", &Shape::points)
        .Method("Paint", &Shape::Paint);
    r.Register<Circle>("Test.Shapes.Circle")
        .Base<Shape>()
        .Former("Test.Shapes.OldCircle")
        .Field("radius", &Circle::radius, rt::FieldMarks::SerializeToJson, "r");
    r.Register<Unrelated>("Test.Unrelated");
}

struct TypeRegistryTest : ::testing::Test {
    // googletest calls this once before the suite's first test, so the types are not registered
    // again for each test.
    static void SetUpTestSuite() { RegisterTestTypes(); }
    rt::TypeRegistry& reg = rt::TypeRegistry::Instance();
};

TEST_F(TypeRegistryTest, NamesFormerNamesAndNesting) {
    auto* circle = reg.Find("Test.Shapes.Circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(reg.Find("Test.Shapes.OldCircle"), circle);
    EXPECT_EQ(circle->ns, "Test.Shapes");
    EXPECT_EQ(circle->name, "Circle");
    auto* point = reg.Of<Point>();
    EXPECT_EQ(point->name, "Point");
    EXPECT_EQ(point->ns, "Test.Shapes");
    EXPECT_TRUE(point->IsStruct());
    EXPECT_EQ(reg.Find("Test.Shapes.Nothing"), nullptr);
    // The former name asked for is Circle's current name. Accepting it would make a lookup by that
    // name ambiguous, so registration throws.
    EXPECT_THROW(reg.Register<Claimer>("Test.Claimer").Former("Test.Shapes.Circle"),
                 std::logic_error);
}

TEST_F(TypeRegistryTest, AssignabilityAndCreateByName) {
    auto* ishape = reg.Of<IShape>();
    // Circle names no interface itself; the relation comes through its base Shape.
    EXPECT_TRUE(reg.Of<Circle>()->IsAssignableTo(*ishape));
    EXPECT_FALSE(reg.Of<Unrelated>()->IsAssignableTo(*ishape));
    std::string err;
    auto c = reg.Create<Shape>("Test.Shapes.OldCircle", &err);
    ASSERT_TRUE(c);
    // Creation through the former name must still build the real Circle, although it is returned
    // as a Shape.
    EXPECT_NE(dynamic_cast<Circle*>(c.get()), nullptr);
    EXPECT_FALSE(reg.Create<Shape>("Test.Unrelated", &err));
    EXPECT_NE(err.find("not assignable"), std::string::npos);
    EXPECT_FALSE(reg.Create("Test.Shapes.IShape", *ishape, &err));
    EXPECT_NE(err.find("cannot be created"), std::string::npos);
    auto impl = reg.Implementers(*ishape);
    // Shape and Circle count, the interface itself does not. Shape comes first, as it was
    // registered first.
    ASSERT_EQ(impl.size(), 2u);
    EXPECT_EQ(impl[0]->name, "Shape");
}

TEST_F(TypeRegistryTest, FieldsOwnFirstThenBaseAndAccess) {
    auto* t = reg.Of<Circle>();
    auto fields = t->AllFields();
    // One own field, radius, plus name, color and points from Shape; painted was never registered.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0]->SerializedName(), "r");
    EXPECT_EQ(fields[1]->name, "name");
    Circle c;
    // A field's address is computed from its declaring class, so the object pointer is first
    // converted to that owner. Shape has two bases, so subobject addresses can differ.
    void* self = fields[0]->owner->cast(&c);
    *static_cast<double*>(fields[0]->address(self)) = 3.5;
    EXPECT_EQ(c.radius, 3.5);
    auto* color = t->FindField("color");
    ASSERT_EQ(color->value->kind, rt::ValueKind::Enum);
    color->value->setEnum(color->address(color->owner->cast(&c)), 2);
    EXPECT_EQ(c.color, Color::Green);
    EXPECT_EQ(color->value->Target()->EnumEntryOf(2)->name, "Green");
    auto* points = t->FindField("points");
    ASSERT_EQ(points->value->kind, rt::ValueKind::List);
    EXPECT_EQ(points->value->element->Target(), reg.Of<Point>());
    auto* m = t->FindMethod("Paint");
    std::string arg = "blue";
    // The argument travels by address, so arg must be a std::string, matching Paint's parameter
    // type.
    m->invoke(m->owner->cast(&c), &arg);
    EXPECT_EQ(c.painted, "blue");
}

}  // namespace

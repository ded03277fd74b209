// Turns a model resource (.wmmodel) into the generated classes of its
// entities: for every entity with a class name C (other than NSManagedObject),
// _C.h and _C.cpp with the class _C, which the hand-written class C derives
// from, and for the model <Model>ModelClasses.h and .cpp with
// register<Model>ModelClasses(), which registers every C for its entities.
//
//   ModelGenerator <model.wmmodel> <output folder> [--classes C1,C2,...]
//
// --classes names the classes the build expects (CMake reads them from the
// model to know the files it compiles); a model that names others fails with
// an error. Files whose text has not changed are left alone. The model is read
// with the object store's own reader, so whatever the store accepts, and only
// that, is generated. docs/ARCHITECTURE.md ("The object store") describes
// the generated members.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSRelationshipDescription.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

// Carries an error in the model or the output up to run(), which prints it with the model's path
// and ends with status 1. It is not derived from std::exception, so a handler for that type would
// miss it.
struct Failure {
    std::string message;
};

// Accepts a letter or underscore followed by letters, digits and underscores: "stop2" passes,
// "2stop" does not, nor does an empty name. Keywords pass too; for properties, checkNames()
// refuses them through reservedNames(). The casts matter because the <cctype> functions are
// undefined for negative char values other than EOF.
bool isIdentifier(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Names a generated member must not take: C++ keywords and the members of
// NSObject and NSManagedObject that a generated class would hide.
const std::set<std::string>& reservedNames() {
    // Built on the first call and shared after that. Lookup is case-sensitive, so "Attributes" is
    // taken here while "attributes" stays free. A member added to the generated class under a
    // fixed name belongs in this list as well.
    static const std::set<std::string> names = {
        // C++ keywords
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
        "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
        "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
        "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
        "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
        // NSObject
        "className", "valueKind", "description", "descriptionText", "isEqual", "hash", "valueForKey", "setValueForKey",
        "valueForKeyPath", "addObserver", "removeObserver", "willChangeValueForKey", "didChangeValueForKey",
        "automaticallyNotifiesObserversForKey", "keyPathsForValuesAffectingValueForKey", "self", "equals",
        "undefinedKey", "setAndNotify", "shared_from_this", "weak_from_this",
        // NSManagedObject
        "initWithEntity", "registerClass", "makeObjectOfClass", "entity", "objectID", "managedObjectContext",
        "isInserted", "isUpdated", "isDeleted", "isFault", "hasChanges", "primitiveValueForKey", "setPrimitiveValue",
        "willAccessValueForKey", "didAccessValueForKey", "mutableSetValueForKey", "mutableOrderedSetValueForKey",
        "changedValues", "committedValuesForKeys", "awakeFromInsert", "awakeFromFetch", "willSave", "didSave",
        "didTurnIntoFault", "prepareForDeletion", "Factory",
        // the generated class's own
        "entityName", "insertInManagedObjectContext", "entityInManagedObjectContext", "Attributes", "Relationships"};
    return names;
}

// Changes the first character only: "startDate" gives "StartDate", while "URL" and "_id" stay as
// they are. Names that differ only there, such as "name" and "Name", therefore give the same
// setter, which checkNames() reports.
std::string capitalized(const std::string& name) {
    std::string out = name;
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// How an attribute type reads in C++.
struct TypeInfo {
    const char* objectClass;  // the value's class
    // Null also means that box and unbox are null, so the generators test this field before they
    // use those two.
    const char* scalar;       // the scalar accessors' type, or null for none
    const char* box;          // NSNumber factory
    const char* unbox;        // NSNumber getter
};

// Gives the generators one table for declarations, bodies and name checks, so that the three agree
// on which attributes have scalar accessors. A 16-bit integer, for example, is an NSNumber object
// made with numberWithShort and read with shortValue as int16_t.
TypeInfo typeInfo(NSAttributeType type) {
    switch (type) {
        case NSInteger16AttributeType:
            return {"NSNumber", "int16_t", "numberWithShort", "shortValue"};
        case NSInteger32AttributeType:
            return {"NSNumber", "int32_t", "numberWithInt", "intValue"};
        case NSInteger64AttributeType:
            return {"NSNumber", "int64_t", "numberWithLongLong", "longLongValue"};
        case NSBooleanAttributeType:
            return {"NSNumber", "bool", "numberWithBool", "boolValue"};
        case NSFloatAttributeType:
            return {"NSNumber", "float", "numberWithFloat", "floatValue"};
        case NSDoubleAttributeType:
            return {"NSNumber", "double", "numberWithDouble", "doubleValue"};
        // Also an NSNumber, but without a scalar type: a decimal attribute gets the object
        // accessors only.
        case NSDecimalAttributeType:
            return {"NSNumber", nullptr, nullptr, nullptr};
        case NSStringAttributeType:
            return {"NSString", nullptr, nullptr, nullptr};
        case NSDateAttributeType:
            return {"NSDate", nullptr, nullptr, nullptr};
        case NSBinaryDataAttributeType:
            return {"NSData", nullptr, nullptr, nullptr};
        case NSTransformableAttributeType:
        case NSUndefinedAttributeType:
        case NSObjectIDAttributeType:
            break;
    }
    // Types without a class of their own are handed out as plain NSObject, which entitySource()
    // returns without a cast.
    return {"NSObject", nullptr, nullptr, nullptr};
}

// The class whose objects an entity has: its class name, or NSManagedObject.
std::string objectClassOf(const std::shared_ptr<NSEntityDescription>& entity) {
    const std::string& name = entity ? entity->managedObjectClassName() : std::string();
    return name.empty() ? "NSManagedObject" : name;
}

struct Attribute {
    std::string name;
    NSAttributeType type;
};
struct Relationship {
    std::string name;
    // The C++ class of the destination's objects, not the entity's name; NSManagedObject when the
    // destination names no class.
    std::string destinationClass;
    bool toMany;
    // Read only for to-many relationships, where it picks NSOrderedSet over NSSet.
    bool ordered;
};
struct Entity {
    std::string name;
    // Never empty and never NSManagedObject, since readEntities() skips such entities; unique
    // within the model.
    std::string className;  // the hand-written class
    std::vector<Attribute> attributes;
    std::vector<Relationship> relationships;

    // Class name and file stem at once: "Trip" gives class _Trip in _Trip.h and _Trip.cpp.
    std::string generated() const { return "_" + className; }
};

// Fails unless every generated member name of the entity is free.
void checkNames(const Entity& entity) {
    // Attributes and relationships share this map, so a clash between one of each is found too. An
    // int16 attribute "age" claims age, setAge, ageValue, setAgeValue, primitiveAgeValue and
    // setPrimitiveAgeValue; another property named "ageValue" then fails. The claims below have to
    // follow the members that entityHeader() declares.
    std::map<std::string, std::string> members;  // member name -> the property that makes it
    auto claim = [&](const std::string& member, const std::string& property) {
        // Derived names are tested as well as the property's own: "primitiveValue" is free, but
        // its setter would be setPrimitiveValue, a member of NSManagedObject.
        if (reservedNames().count(member))
            throw Failure{"entity " + entity.name + ": the property \"" + property + "\" makes the member " + member +
                          "(), which is a C++ keyword or a member of NSManagedObject; rename it"};
        // emplace() leaves an existing entry alone, so it->second still names the property that
        // claimed the member first.
        auto [it, fresh] = members.emplace(member, property);
        if (!fresh)
            throw Failure{"entity " + entity.name + ": the properties \"" + it->second + "\" and \"" + property +
                          "\" both make the member " + member + "(); rename one"};
    };
    for (const auto& a : entity.attributes) {
        if (!isIdentifier(a.name)) throw Failure{"entity " + entity.name + ": \"" + a.name + "\" is not a C++ name"};
        claim(a.name, a.name);
        claim("set" + capitalized(a.name), a.name);
        if (typeInfo(a.type).scalar) {
            claim(a.name + "Value", a.name);
            claim("set" + capitalized(a.name) + "Value", a.name);
            claim("primitive" + capitalized(a.name) + "Value", a.name);
            claim("setPrimitive" + capitalized(a.name) + "Value", a.name);
        }
    }
    for (const auto& r : entity.relationships) {
        if (!isIdentifier(r.name)) throw Failure{"entity " + entity.name + ": \"" + r.name + "\" is not a C++ name"};
        claim(r.name, r.name);
        claim("set" + capitalized(r.name), r.name);
        if (r.toMany) claim(r.name + "Set", r.name);
    }
}

// Opens each generated file. It has no date and no folder (run() passes the file name alone), so
// equal models give equal text and writeIfChanged() can leave the files untouched.
std::string header(const std::string& modelFile, const std::string& what) {
    return "// Generated from " + modelFile + " (" + what +
           ") by tools/ModelGenerator. Edit the model, not this file.\n";
}

std::string collectionClass(const Relationship& r) { return r.ordered ? "NSOrderedSet" : "NSSet"; }

// Builds the text of _C.h; run() writes it. What is declared here for an attribute or relationship
// must be defined by entitySource() under the same conditions (a scalar type, to-many, ordered),
// or the generated classes do not build.
std::string entityHeader(const Entity& e, const std::string& modelFile, const std::string& model) {
    std::ostringstream out;
    const std::string g = e.generated();
    out << header(modelFile, "entity " + e.name) << "#pragma once\n\n"
        << "#include <cstdint>\n#include <memory>\n#include <string>\n#include <vector>\n\n"
        << "#include \"CoreData/NSManagedObject.h\"\n\n";
    // The base class is included; every other class is only named (the ID type is an alias of a declared class).
    std::set<std::string> declared = {"NSEntityDescription", "NSManagedObjectContext", "NSManagedObjectID",
                                      e.className};
    // The set holds each class once and in sorted order, however many properties use it, which
    // keeps the text stable from run to run.
    for (const auto& a : e.attributes) declared.insert(typeInfo(a.type).objectClass);
    for (const auto& r : e.relationships) {
        declared.insert(r.destinationClass);
        if (r.toMany) {
            declared.insert(collectionClass(r));
            declared.insert(r.ordered ? "NSMutableOrderedSet" : "NSMutableSet");
        }
    }
    // Both can have come in through the loops above: NSManagedObject as the class of a destination
    // without its own, NSObject as the class of a transformable attribute. They are left to the
    // include of the base class.
    declared.erase("NSManagedObject");
    declared.erase("NSObject");
    for (const auto& name : declared) out << "class " << name << ";\n";
    out << "\n// The identifier of a " << e.name << " object.\n"
        << "using " << e.className << "ID = NSManagedObjectID;\n\n"
        << "// The model's accessors of " << e.name << ". Objects of the entity are " << e.className
        << " objects once\n// register" << model << "ModelClasses() has run.\n"
        << "class " << g << " : public NSManagedObject {\npublic:\n";
    // The constants sit in nested structs because each has the name of its accessor:
    // Attributes::age is the string "age", age() the value. In one scope the two would clash.
    out << "    // Property names, for key-value coding and predicates.\n    struct Attributes {\n";
    for (const auto& a : e.attributes)
        out << "        static constexpr const char* " << a.name << " = \"" << a.name << "\";\n";
    out << "    };\n    struct Relationships {\n";
    for (const auto& r : e.relationships)
        out << "        static constexpr const char* " << r.name << " = \"" << r.name << "\";\n";
    out << "    };\n\n"
        << "    // \"" << e.name << "\".\n"
        << "    static std::string entityName();\n"
        << "    // A new object inserted into the context; raises NSInternalInconsistencyException when the\n"
        << "    // entity's objects are not " << e.className << " objects (the class is not registered).\n"
        << "    static std::shared_ptr<" << e.className
        << "> insertInManagedObjectContext(const std::shared_ptr<NSManagedObjectContext>& context);\n"
        << "    // The entity in the model of the context's coordinator, or nil.\n"
        << "    static std::shared_ptr<NSEntityDescription> entityInManagedObjectContext(\n"
        << "        const std::shared_ptr<NSManagedObjectContext>& context);\n\n";
    for (const auto& a : e.attributes) {
        const TypeInfo t = typeInfo(a.type);
        const std::string cap = capitalized(a.name);
        out << "    // " << a.name << " (" << NSAttributeDescription::nameOfAttributeType(a.type) << ")\n"
            << "    std::shared_ptr<" << t.objectClass << "> " << a.name << "();\n"
            << "    void set" << cap << "(const std::shared_ptr<" << t.objectClass << ">& value);\n";
        if (t.scalar) {
            out << "    " << t.scalar << " " << a.name << "Value();\n"
                << "    void set" << cap << "Value(" << t.scalar << " value);\n"
                << "    " << t.scalar << " primitive" << cap << "Value();\n"
                << "    void setPrimitive" << cap << "Value(" << t.scalar << " value);\n";
        }
    }
    for (const auto& r : e.relationships) {
        const std::string cap = capitalized(r.name);
        if (r.toMany) {
            out << "    // " << r.name << " (to-many " << r.destinationClass << (r.ordered ? ", ordered" : "") << ")\n"
                << "    std::shared_ptr<" << collectionClass(r) << "> " << r.name << "();\n"
                << "    void set" << cap << "(const std::shared_ptr<" << collectionClass(r) << ">& value);\n"
                << "    std::shared_ptr<" << (r.ordered ? "NSMutableOrderedSet" : "NSMutableSet") << "> " << r.name
                << "Set();\n";
        } else {
            out << "    // " << r.name << " (to-one " << r.destinationClass << ")\n"
                << "    std::shared_ptr<" << r.destinationClass << "> " << r.name << "();\n"
                << "    void set" << cap << "(const std::shared_ptr<" << r.destinationClass << ">& value);\n";
        }
    }
    // The two key overrides are declared even for an entity without scalar attributes; their
    // bodies then only pass the call on to NSManagedObject.
    out << "\n    // \"" << e.className << "\": the objects are instances of the hand-written class.\n"
        << "    std::string className() const override;\n"
        << "    // Also the scalar keys (\"xValue\") as numbers.\n"
        << "    id valueForKey(const std::string& key) override;\n"
        << "    // A scalar key depends on its attribute.\n"
        << "    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const "
           "override;\n"
        << "};\n";
    return out.str();
}

std::string entitySource(const Entity& e, const std::string& modelFile) {
    std::ostringstream out;
    const std::string g = e.generated();
    out << header(modelFile, "entity " + e.name) << "#include \"" << g << ".h\"\n\n";
    // The casts in the bodies need complete types, where the header only names the classes. The
    // set keeps an entity related to itself, or twice to one class, from including a header twice.
    // NSManagedObject is left out, as _C.h includes it.
    std::set<std::string> includes = {e.className};
    for (const auto& r : e.relationships)
        if (r.destinationClass != "NSManagedObject") includes.insert(r.destinationClass);
    for (const auto& name : includes) out << "#include \"" << name << ".h\"\n";
    out << "#include \"CoreData/NSEntityDescription.h\"\n"
        << "#include \"CoreData/NSManagedObjectContext.h\"\n"
        << "#include \"Foundation/NSData.h\"\n#include \"Foundation/NSDate.h\"\n"
        << "#include \"Foundation/NSException.h\"\n#include \"Foundation/NSNumber.h\"\n"
        << "#include \"Foundation/NSOrderedSet.h\"\n#include \"Foundation/NSSet.h\"\n"
        << "#include \"Foundation/NSString.h\"\n\n";
    // In the generated insertInManagedObjectContext() the cast fails when the new object is of
    // another class. The object is already in the context by then, so it is deleted before the
    // exception is raised; otherwise a failed call would leave it there.
    out << "std::string " << g << "::entityName() { return \"" << e.name << "\"; }\n\n"
        << "std::shared_ptr<" << e.className << "> " << g
        << "::insertInManagedObjectContext(const std::shared_ptr<NSManagedObjectContext>& context) {\n"
        << "    auto object = NSEntityDescription::insertNewObjectForEntityForName(entityName(), context);\n"
        << "    auto typed = std::dynamic_pointer_cast<" << e.className << ">(object);\n"
        << "    if (!typed) {\n"
        << "        context->deleteObject(object);\n"
        << "        NSException::raise(NSInternalInconsistencyException,\n"
        << "                           \"The objects of " << e.name << " are not " << e.className
        << " objects: register the model's classes first\");\n"
        << "    }\n"
        << "    return typed;\n}\n\n"
        << "std::shared_ptr<NSEntityDescription> " << g
        << "::entityInManagedObjectContext(const std::shared_ptr<NSManagedObjectContext>& context) {\n"
        << "    return NSEntityDescription::entityForName(entityName(), context);\n}\n\n";
    for (const auto& a : e.attributes) {
        const TypeInfo t = typeInfo(a.type);
        const std::string cap = capitalized(a.name);
        const std::string key = "\"" + a.name + "\"";
        out << "std::shared_ptr<" << t.objectClass << "> " << g << "::" << a.name << "() {\n";
        if (std::string(t.objectClass) == "NSObject") {
            out << "    return NSManagedObject::valueForKey(" << key << ");\n}\n";
        } else {
            // The qualified NSManagedObject::valueForKey is a non-virtual call: it passes by the
            // override generated further down and one that the hand-written class may add.
            out << "    return as<" << t.objectClass << ">(NSManagedObject::valueForKey(" << key << "));\n}\n";
        }
        out << "void " << g << "::set" << cap << "(const std::shared_ptr<" << t.objectClass << ">& value) {\n"
            << "    NSManagedObject::setValueForKey(value, " << key << ");\n}\n";
        if (t.scalar) {
            // For an int16 "age" this writes ageValue(), which returns number->shortValue(), or
            // int16_t(), that is 0, when the attribute is nil. A stored 0 and no value thus read
            // alike; age() tells them apart. setAgeValue() always stores a number, so nil is set
            // through setAge(). The primitive pair goes through primitiveValueForKey and
            // setPrimitiveValue instead.
            out << t.scalar << " " << g << "::" << a.name << "Value() {\n"
                << "    auto number = " << a.name << "();\n"
                << "    return number ? number->" << t.unbox << "() : " << t.scalar << "();\n}\n"
                << "void " << g << "::set" << cap << "Value(" << t.scalar << " value) {\n"
                << "    NSManagedObject::setValueForKey(NSNumber::" << t.box << "(value), " << key << ");\n}\n"
                << t.scalar << " " << g << "::primitive" << cap << "Value() {\n"
                << "    auto number = as<NSNumber>(primitiveValueForKey(" << key << "));\n"
                << "    return number ? number->" << t.unbox << "() : " << t.scalar << "();\n}\n"
                << "void " << g << "::setPrimitive" << cap << "Value(" << t.scalar << " value) {\n"
                << "    setPrimitiveValue(NSNumber::" << t.box << "(value), " << key << ");\n}\n";
        }
        out << "\n";
    }
    for (const auto& r : e.relationships) {
        const std::string cap = capitalized(r.name);
        const std::string key = "\"" + r.name + "\"";
        // A to-one relationship is typed by the destination's class. The dynamic cast written
        // below gives null, not an error, for an object of another class.
        const std::string type = r.toMany ? collectionClass(r) : r.destinationClass;
        out << "std::shared_ptr<" << type << "> " << g << "::" << r.name << "() {\n"
            << "    return std::dynamic_pointer_cast<" << type << ">(NSManagedObject::valueForKey(" << key << "));\n}\n"
            << "void " << g << "::set" << cap << "(const std::shared_ptr<" << type << ">& value) {\n"
            << "    NSManagedObject::setValueForKey(value, " << key << ");\n}\n";
        if (r.toMany) {
            const std::string proxy = r.ordered ? "NSMutableOrderedSet" : "NSMutableSet";
            // The proxy is fetched between willAccessValueForKey and didAccessValueForKey, and
            // kept in a local so that the second call still runs before the return.
            out << "std::shared_ptr<" << proxy << "> " << g << "::" << r.name << "Set() {\n"
                << "    willAccessValueForKey(" << key << ");\n"
                << "    auto result = " << (r.ordered ? "mutableOrderedSetValueForKey" : "mutableSetValueForKey") << "("
                << key << ");\n"
                << "    didAccessValueForKey(" << key << ");\n"
                << "    return result;\n}\n";
        }
        out << "\n";
    }
    out << "std::string " << g << "::className() const { return \"" << e.className << "\"; }\n\n"
        << "id " << g << "::valueForKey(const std::string& key) {\n";
    // Each scalar attribute adds one test in front of the fallback: valueForKey("ageValue")
    // answers numberWithShort(ageValue()). For a nil attribute that is the number 0, whereas the
    // key "age" goes to NSManagedObject.
    for (const auto& a : e.attributes) {
        const TypeInfo t = typeInfo(a.type);
        if (t.scalar)
            out << "    if (key == \"" << a.name << "Value\") return NSNumber::" << t.box << "(" << a.name
                << "Value());\n";
    }
    out << "    return NSManagedObject::valueForKey(key);\n}\n\n"
        << "std::vector<std::string> " << g
        << "::keyPathsForValuesAffectingValueForKey(const std::string& key) const {\n"
        << "    auto paths = NSManagedObject::keyPathsForValuesAffectingValueForKey(key);\n";
    // The path is added to those of the base class, not put in their place: "ageValue" also
    // depends on "age", so observers of the scalar key can learn of changes to the attribute.
    for (const auto& a : e.attributes) {
        if (typeInfo(a.type).scalar)
            out << "    if (key == \"" << a.name << "Value\") paths.push_back(\"" << a.name << "\");\n";
    }
    out << "    return paths;\n}\n";
    return out.str();
}

std::string registryHeader(const std::string& model, const std::string& modelFile) {
    return header(modelFile, "model " + model) +
           "#pragma once\n\n"
           "// Registers the hand-written class of every entity of the model that names\n"
           "// one (NSManagedObject::registerClass), so that its objects are instances of\n"
           "// it. Call it once before the first object of the model is made.\n"
           "void register" +
           model + "ModelClasses();\n";
}

std::string registrySource(const std::string& model, const std::string& modelFile,
                           const std::vector<Entity>& entities) {
    std::ostringstream out;
    out << header(modelFile, "model " + model) << "#include \"" << model << "ModelClasses.h\"\n\n";
    for (const auto& e : entities) out << "#include \"" << e.className << ".h\"\n";
    out << "\nvoid register" << model << "ModelClasses() {\n";
    // Registers under the class name, not the entity's name. readEntities() has refused
    // duplicates, so each class appears once. A model without classes still gets the function,
    // with an empty body, so that its callers build.
    for (const auto& e : entities)
        out << "    NSManagedObject::registerClass<" << e.className << ">(\"" << e.className << "\");\n";
    out << "}\n";
    return out.str();
}

// Compares whole files byte for byte and writes only on a difference, so an unchanged file keeps
// its modification time and a build that goes by it does not compile its users again. Binary mode
// keeps line ends untranslated. The inner scope closes the reader before the file is truncated.
void writeIfChanged(const std::filesystem::path& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream current;
            current << in.rdbuf();
            if (current.str() == text) return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test because buffered text may be written out only now; a failed open,
    // write or flush leaves the stream in a failed state.
    out.close();
    if (!out) throw Failure{"cannot write " + path.string()};
}

// Entities without a class of their own are skipped, but they can still be the destination of a
// relationship. The names are checked here, before run() writes the first file.
std::vector<Entity> readEntities(const NSManagedObjectModel& model) {
    std::vector<Entity> entities;
    std::set<std::string> classes;
    for (const auto& description : model.entities()) {
        const std::string& className = description->managedObjectClassName();
        if (className.empty() || className == "NSManagedObject") continue;
        if (!isIdentifier(className))
            throw Failure{"entity " + description->name() + ": the class name \"" + className + "\" is not a C++ name"};
        // Two entities with one class would both write _C.h and _C.cpp, the second over the first.
        if (!classes.insert(className).second)
            throw Failure{"the class " + className + " is named by more than one entity"};
        Entity entity{description->name(), className, {}, {}};
        for (const auto& attribute : description->attributes())
            entity.attributes.push_back({attribute->name(), attribute->attributeType()});
        for (const auto& relationship : description->relationships())
            entity.relationships.push_back({relationship->name(), objectClassOf(relationship->destinationEntity()),
                                            relationship->isToMany(), relationship->isOrdered()});
        checkNames(entity);
        entities.push_back(std::move(entity));
    }
    return entities;
}

// Sorts the names so that run() can compare lists regardless of order, and drops empty items:
// "B,,A" and "A,B" give the same. Spaces are not trimmed and duplicates stay.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ','))
        if (!item.empty()) items.push_back(item);
    std::sort(items.begin(), items.end());
    return items;
}

// Returns 2 for wrong arguments, 1 for a reported failure and 0 otherwise. The steps go from
// reading to checking to writing, so a bad model or an unexpected class leaves the output folder
// as it was.
int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string expected;
    // Kept apart from expected, so that --classes with an empty list still demands a model without
    // classes.
    bool checkClasses = false;
    for (auto it = args.begin(); it != args.end();) {
        // A --classes at the very end has no value and stays among the arguments, where it counts
        // as a path: after two paths that makes three, and the usage is printed. When the option
        // is repeated, the last list wins.
        if (*it == "--classes" && std::next(it) != args.end()) {
            expected = *std::next(it);
            checkClasses = true;
            // erase() returns the element after the pair, so this branch must not advance the
            // iterator itself.
            it = args.erase(it, it + 2);
        } else {
            ++it;
        }
    }
    if (args.size() != 2) {
        std::cerr << "usage: ModelGenerator <model.wmmodel> <output folder> [--classes C1,C2,...]\n";
        return 2;
    }
    const std::filesystem::path modelPath = args[0], outputDir = args[1];
    const std::string modelFile = modelPath.filename().string();
    try {
        // Trips.wmmodel gives "Trips", which becomes part of registerTripsModelClasses and of two
        // file names, hence the test.
        const std::string modelName = modelPath.stem().string();
        if (!isIdentifier(modelName)) throw Failure{"the model's file name \"" + modelName + "\" is not a C++ name"};
        std::shared_ptr<NSError> error;
        auto model = NSManagedObjectModel::initWithContentsOfURL(NSURL::fileURLWithPath(modelPath.string()), &error);
        if (!model) throw Failure{error ? error->localizedDescription()->text() : "not a model"};
        const std::vector<Entity> entities = readEntities(*model);
        if (checkClasses) {
            std::vector<std::string> found;
            for (const auto& e : entities) found.push_back(e.className);
            // split() sorts the expected names too, so the order in the model does not matter, but
            // a missing, extra or repeated name does.
            std::sort(found.begin(), found.end());
            if (found != split(expected))
                throw Failure{"the build expects the classes \"" + expected +
                              "\" but the model names others; configure the build again"};
        }
        std::filesystem::create_directories(outputDir);
        for (const auto& e : entities) {
            writeIfChanged(outputDir / (e.generated() + ".h"), entityHeader(e, modelFile, modelName));
            writeIfChanged(outputDir / (e.generated() + ".cpp"), entitySource(e, modelFile));
        }
        writeIfChanged(outputDir / (modelName + "ModelClasses.h"), registryHeader(modelName, modelFile));
        writeIfChanged(outputDir / (modelName + "ModelClasses.cpp"), registrySource(modelName, modelFile, entities));
    } catch (const Failure& failure) {
        std::cerr << "ModelGenerator: " << modelPath.string() << ": " << failure.message << "\n";
        return 1;
    } catch (const std::filesystem::filesystem_error& failure) {
        std::cerr << "ModelGenerator: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }

// What an XML parser tells the object that follows it.
#pragma once

#include <memory>

class NSDictionary;
class NSError;
class NSString;
class NSXMLParser;

// The callbacks have empty default bodies, so an implementer overrides just the events it needs.
class NSXMLParserDelegate {
public:
    // Virtual, so that deleting an implementer through this base type runs its own destructor.
    virtual ~NSXMLParserDelegate() = default;
    virtual void parserDidStartDocument(const std::shared_ptr<NSXMLParser>&) {}
    virtual void parserDidEndDocument(const std::shared_ptr<NSXMLParser>&) {}
    // attributes: name -> value, both strings.
    virtual void parserDidStartElement(const std::shared_ptr<NSXMLParser>&,
                                       const std::shared_ptr<NSString>& elementName,
                                       const std::shared_ptr<NSDictionary>& attributes) {
        (void)elementName;
        (void)attributes;
    }
    virtual void parserDidEndElement(const std::shared_ptr<NSXMLParser>&,
                                     const std::shared_ptr<NSString>& elementName) {
        (void)elementName;
    }
    // An override that needs an element's full text has to append the pieces until
    // parserDidEndElement, because one call may carry only part of it.
    virtual void parserFoundCharacters(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& string) {
        (void)string;
    }
    virtual void parserParseErrorOccurred(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSError>& error) {
        (void)error;
    }
};

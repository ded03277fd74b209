/*
 * Holds the script that runs inside the pages and turns what it posts back into a Message. Each
 * post goes through one function in the script, which adds the frame's top flag, and read() picks
 * the same property names out of the object on this side, so a key renamed in the script has to be
 * renamed in read() too. The handler's name is written out in the script and must equal
 * kHandlerName, or the script returns before it installs a listener. No state is kept here between
 * messages.
 */
#include "UIWebViewFrameScript.h"

#include <jsc/jsc.h>

namespace UIWebViewFrameScript {

namespace {

// Form bodies are encoded as the engine sends them: application/x-www-form-urlencoded
// (space as "+", everything but letters, digits and "*-._" escaped) or text/plain
// (name=value lines). A file field sends its file's name.
constexpr char kSource[] = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wayminderFrame;
  if (!handler) return;
  var top = window === window.top;
  function post(message) {
    message.top = top;
    try { handler.postMessage(message); } catch (e) {}
  }
  function escapeForm(text) {
    return encodeURIComponent(text).replace(/[!'()~]/g, function (c) {
      return '%' + c.charCodeAt(0).toString(16).toUpperCase();
    }).replace(/%20/g, '+');
  }
  function report(form, submitter) {
    var method = ((submitter && submitter.hasAttribute && submitter.hasAttribute('formmethod') && submitter.formMethod) ||
                  form.method || 'get').toUpperCase();
    var action = (submitter && submitter.hasAttribute && submitter.hasAttribute('formaction') && submitter.formAction) ||
                 form.action || location.href;
    var type = (form.enctype || 'application/x-www-form-urlencoded').toLowerCase();
    var body = '';
    if (method === 'POST') {
      var data;
      try { data = new FormData(form, submitter || undefined); } catch (e) { data = new FormData(form); }
      var parts = [];
      data.forEach(function (value, name) {
        if (typeof value !== 'string') value = value.name;
        parts.push(type === 'text/plain' ? name + '=' + value : escapeForm(name) + '=' + escapeForm(value));
      });
      body = parts.join(type === 'text/plain' ? '\r\n' : '&');
    }
    post({kind: 'form', url: action, method: method, body: body, type: type});
  }
  window.addEventListener('submit', function (event) { report(event.target, event.submitter); }, true);
  var submit = HTMLFormElement.prototype.submit;
  HTMLFormElement.prototype.submit = function () {
    report(this, null);
    return submit.apply(this, arguments);
  };
  var fieldless = ['button', 'checkbox', 'radio', 'submit', 'reset', 'file', 'image', 'hidden', 'range', 'color'];
  function editable(element) {
    if (!element || element.disabled || element.readOnly) return false;
    if (element.isContentEditable) return true;
    if (element.tagName === 'TEXTAREA') return true;
    return element.tagName === 'INPUT' && fieldless.indexOf(element.type) < 0;
  }
  document.addEventListener('focusin', function (event) {
    post({kind: 'focus', editable: editable(event.target)});
  }, true);
  document.addEventListener('focusout', function (event) {
    if (!editable(event.relatedTarget)) post({kind: 'focus', editable: false});
  }, true);
  post({kind: 'start', url: location.href});
  window.addEventListener('load', function () { post({kind: 'load', url: location.href}); });
})();)JS";

// A property the message lacks comes back as JavaScript's undefined, which the string check turns
// into ""; converting it without the check would give the text "undefined". The value and the
// characters taken from it are both owned here, so both are released.
std::string stringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value && jsc_value_is_string(value)) {
        char* characters = jsc_value_to_string(value);
        text = characters ? characters : "";
        g_free(characters);
    }
    if (value) g_object_unref(value);
    return text;
}

// Takes only a real JavaScript boolean: conversion alone would make the string "false" true, since
// it is not empty.
bool booleanProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const bool result = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    return result;
}

}  // namespace

const char* source() { return kSource; }

// The kind is settled first, then the fields are read whatever the kind, those the script did not
// send staying empty or false. So {kind: 'focus', editable: true, top: true} gives Focus with
// editable and topFrame true, and url, method, body and contentType empty.
Message read(JSCValue* value) {
    Message message;
    if (!value || !jsc_value_is_object(value)) return message;
    const std::string kind = stringProperty(value, "kind");
    if (kind == "start") {
        message.kind = Message::Kind::FrameStart;
    } else if (kind == "load") {
        message.kind = Message::Kind::FrameLoad;
    } else if (kind == "form") {
        message.kind = Message::Kind::FormSubmission;
    } else if (kind == "focus") {
        message.kind = Message::Kind::Focus;
    } else {
        // A missing kind ends here as well, since it reads as "". The message goes back with its
        // defaults, before another property is looked at.
        return message;
    }
    message.topFrame = booleanProperty(value, "top");
    message.url = stringProperty(value, "url");
    message.method = stringProperty(value, "method");
    message.body = stringProperty(value, "body");
    // The form's enctype, lower-cased by the script, so it can be compared as it is.
    message.contentType = stringProperty(value, "type");
    message.editable = booleanProperty(value, "editable");
    return message;
}

}  // namespace UIWebViewFrameScript

// What may have a role and a name, by a rough look in the page; the engine's own accessibility
// tree then decides. For the adapters whose look-up in that tree costs much (webkit, firefox).

// The roles tests look up, and the elements that may have them.
export const roleElements = {
  button: 'button, input[type=button], input[type=submit], input[type=reset]',
  checkbox: 'input[type=checkbox]',
  radio: 'input[type=radio]',
  textbox: 'input:not([type]), input[type=text], textarea',
  combobox: 'select',
  link: 'a[href]',
  img: 'img',
  heading: 'h1, h2, h3, h4, h5, h6',
  status: 'output',
};

// In the page: the elements not hidden that may have the role and, by a rough look at their
// texts, the name; the engine's own role and name then decide.
export function candidates(arg) {
  const [selector, role, name] = arg;
  const normal = (text) => (text || '').replace(/\s+/g, ' ').trim();
  const texts = (element) => [element.getAttribute('aria-label'), element.textContent, element.title, element.value, element.alt,
    ...[...(element.labels || [])].map((label) => label.textContent),
    ...(element.getAttribute('aria-labelledby') || '').split(/\s+/).map((id) => document.getElementById(id)?.textContent),
    // a name made of what is inside: pictures named by their labels, and text
    [...element.querySelectorAll('[aria-label], [alt]')].map((inside) => inside.getAttribute('aria-label') || inside.alt).join(' ') +
      ' ' + element.textContent].map(normal);
  return [...document.querySelectorAll(selector ? `${selector}, [role="${role}"]` : `[role="${role}"]`)].filter((element) => {
    // Not hidden, as the accessibility tree sees it (an empty alert is there, of no size).
    if (!element.checkVisibility({ visibilityProperty: true }) || element.closest('[aria-hidden="true"]')) return false;
    if (element.getAttribute('role') && element.getAttribute('role') !== role) return false;
    return name === null || texts(element).some((text) => text.includes(name));
  });
}

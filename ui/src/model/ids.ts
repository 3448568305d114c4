/** A random version-4 UUID, lower-case with four hyphens, from the web view's secure source. */
export function newId(): string {
  return crypto.randomUUID();
}

// The TypeScript contribution re-exports the language service registration, whose types ship apart.
declare module "monaco-editor/language/typescript/monaco.contribution" {
  export * from "monaco-editor/languages/features/typescript/register";
}
